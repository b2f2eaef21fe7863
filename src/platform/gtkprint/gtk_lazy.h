// Whether the libraries printing loads when it starts (cairo for every job,
// GTK and GLib for the print dialog) can be loaded; the first failure is told
// on standard error, once.
#pragma once

namespace qplat::print {

bool CairoLoads();
bool GtkLoads();

} // namespace qplat::print
