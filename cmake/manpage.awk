# Turns a program's --help text into a manual page, so the page says what
# --help says. Variables: name, section, version, date, summary, seealso
# ("prog(1) other(1)").
#
# The help text: "Usage: PROG ARGS" (and "  or:  PROG ARGS") lines, a
# paragraph of description, then headed sections ("Options:") of entries:
# "  TERM  text" with deeper-indented continuation lines, or "  TERM" with
# the text on the deeper-indented lines below.

function roff(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  return s
}

# Text lines must not start with a control character.
function text(s) {
  s = roff(s)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

function flush_entry() {
  if (term == "") return
  print ".TP"
  print "\\fB" roff(term) "\\fR"
  if (body != "") print text(body)
  term = ""
  body = ""
}

function synopsis(s,    prog, args) {
  sub(/^ */, "", s)
  prog = s
  sub(/ .*/, "", prog)
  args = substr(s, length(prog) + 2)
  print ".B " roff(prog)
  if (args != "") print text(args)
}

BEGIN {
  state = "usage"
  term = ""
  body = ""
  title = toupper(name)
  print ".\\\" Made from \"" name " --help\" by cmake/manpage.awk; do not edit."
  print ".TH " title " " section " \"" date "\" \"Quorlin " version "\" \"User Commands\""
  print ".SH NAME"
  print roff(name) " \\- " text(summary)
  print ".SH SYNOPSIS"
}

state == "usage" && /^Usage: / {
  synopsis(substr($0, 8))
  next
}
state == "usage" && /^  or: / {
  print ".br"
  synopsis(substr($0, 7))
  next
}
state == "usage" {
  print ".SH DESCRIPTION"
  state = "description"
}

/^$/ {
  flush_entry()
  if (state == "description") state = "between"
  next
}

# A heading: "Exit status:" gives EXIT STATUS.
/^[A-Z][^ ].*:$/ {
  flush_entry()
  heading = toupper(substr($0, 1, length($0) - 1))
  print ".SH " heading
  state = "section"
  next
}

state == "description" {
  print text($0)
  next
}

# An entry's first line.
/^  [^ ]/ {
  flush_entry()
  line = substr($0, 3)
  gap = match(line, /   */)
  if (gap) {
    term = substr(line, 1, RSTART - 1)
    body = substr(line, RSTART + RLENGTH)
  } else {
    term = line
    body = ""
  }
  next
}

# A continuation line.
/^   / {
  line = $0
  sub(/^ */, "", line)
  body = body == "" ? line : body " " line
  next
}

{
  flush_entry()
  print ".PP"
  print text($0)
}

END {
  flush_entry()
  if (seealso != "") {
    print ".SH SEE ALSO"
    n = split(seealso, refs, " ")
    for (i = 1; i <= n; i++) {
      page = refs[i]
      sub(/\(.*/, "", page)
      sec = refs[i]
      sub(/^[^(]*/, "", sec)
      print ".BR " roff(page) " " sec (i < n ? "," : "")
    }
  }
}
