// The accessible tree's bookkeeping: node ids, parents and hit tests.
#include "base/acctree.h"

int32_t TAccTree::Add(TAccNode node, int32_t parent) {
  node.Parent = parent;
  if (node.Id == 0 && !Nodes.empty()) node.Id = static_cast<int32_t>(Nodes.size());
  const int32_t id = node.Id;
  Nodes.push_back(std::move(node));
  if (parent >= 0)
    for (TAccNode &p : Nodes)
      if (p.Id == parent) {
        p.Children.push_back(id);
        break;
      }
  return id;
}

const TAccNode *TAccTree::Find(int32_t id) const {
  for (const TAccNode &n : Nodes)
    if (n.Id == id) return &n;
  return nullptr;
}

int32_t TAccTree::HitTest(int32_t x, int32_t y) const {
  auto inside = [&](const TAccNode &n) {
    return x >= n.Left && y >= n.Top && x < n.Left + n.Width && y < n.Top + n.Height;
  };
  if (Nodes.empty() || !inside(Nodes.front())) return -1;
  // Controls lie over the pages and links over both (a click on a link
  // follows it wherever it lies): the smallest node holding the point wins.
  const TAccNode *best = &Nodes.front();
  for (const TAccNode &n : Nodes) {
    if (&n == &Nodes.front() || n.Width <= 0 || n.Height <= 0 || !inside(n)) continue;
    if (int64_t(n.Width) * n.Height <= int64_t(best->Width) * best->Height || best == &Nodes.front()) best = &n;
  }
  return best->Id;
}
