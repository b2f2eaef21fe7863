#include "authoring/sources/epub_emphasis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace emphasis {
namespace {

// How a character counts beside a delimiter run (cmark-gfm's rules).
enum TClass : uint8_t { Space, Punct, Word };

constexpr int Bold = 0, Italic = 1, Strike = 2, Kinds = 3;
constexpr int Wrong = 100; // the cost of marks Markdown misreads; a doubtful run costs 1

bool IsSpaceCp(uint32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Unicode punctuation (the P categories) as far as the book's code pages
// hold it; symbols such as the euro or the degree sign count as letters.
bool IsPunctCp(uint32_t c) {
  if (c < 128) return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
  return c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF || c == 0x37E ||
         c == 0x387 || (c >= 0x55A && c <= 0x55F) || c == 0x589 || c == 0x58A || (c >= 0x2010 && c <= 0x2027) ||
         (c >= 0x2030 && c <= 0x2043) || (c >= 0x2045 && c <= 0x2051) || (c >= 0x2053 && c <= 0x205E) ||
         c == 0x207D || c == 0x207E || c == 0x208D || c == 0x208E || (c >= 0x2308 && c <= 0x230B) ||
         c == 0x2329 || c == 0x232A || (c >= 0x2E00 && c <= 0x2E4F) || (c >= 0x3001 && c <= 0x3003) ||
         (c >= 0x3008 && c <= 0x3011);
}

TClass ClassOf(uint32_t c) { return IsSpaceCp(c) ? Space : IsPunctCp(c) ? Punct : Word; }

// The code point at s[i] (length in len); a broken sequence is one byte.
uint32_t DecodeAt(const std::string &s, size_t i, size_t &len) {
  const auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) return b;
  size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (n == 1 || i + n > s.size()) return b;
  uint32_t cp = b & (0x3F >> (n - 1));
  for (size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return b;
    cp = (cp << 6) | (cc & 0x3F);
  }
  len = n;
  return cp;
}

uint32_t LastCp(const std::string &s) {
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  size_t len;
  return DecodeAt(s, i, len);
}

struct TUnit {
  enum TKind : uint8_t { Char, Atom, Break } Kind = Char;
  std::string Bytes;
  TClass First = Word, Last = Word; // classes of its first and last character
  bool Movable = false;            // punctuation or an odd space of the text
  uint8_t Format = 0;              // bit per kind
};

struct TMark {
  int Kind;
  bool Open;
  int Pair;
};

struct TPair {
  int Kind;
  size_t OpenAt, CloseAt; // cluster indices
  bool Underscore = false;
};

class TResolver {
public:
  explicit TResolver(const std::string &marked) { Read(marked); }

  std::string Run() {
    Place();
    ChooseDelimiters();
    Repair();
    return Write();
  }

private:
  std::vector<TUnit> Units;
  std::vector<std::vector<TMark>> Clusters; // Clusters[k] stands before Units[k]; one more at the end
  std::vector<TPair> Pairs;
  std::array<std::vector<int>, 2> ByKind; // the bold and the italic pairs in order

  void Read(const std::string &s) {
    std::array<int, Kinds> depth{};
    auto format = [&] {
      uint8_t f = 0;
      for (int k = 0; k < Kinds; ++k)
        if (depth[k] > 0) f |= static_cast<uint8_t>(1u << k);
      return f;
    };
    for (size_t i = 0; i < s.size();) {
      const char c = s[i];
      if (c >= OpenBold && c <= CloseStrike) {
        const int kind = (c - OpenBold) / 2;
        depth[kind] += (c - OpenBold) % 2 == 0 ? 1 : -1;
        ++i;
        continue;
      }
      TUnit u;
      u.Format = format();
      if (c == AtomStart) {
        size_t end = s.find(AtomEnd, i + 1);
        if (end == std::string::npos) end = s.size();
        u.Kind = TUnit::Atom;
        u.Bytes = s.substr(i + 1, end - i - 1);
        i = end + 1;
        if (u.Bytes.empty()) continue;
        size_t len;
        u.First = ClassOf(DecodeAt(u.Bytes, 0, len));
        u.Last = ClassOf(LastCp(u.Bytes));
      } else if (c == LineBreak) {
        u.Kind = TUnit::Break;
        u.Bytes = std::string(1, c);
        ++i;
      } else if (c == '\\' && i + 1 < s.size()) {
        // An escaped character of the text.
        u.Bytes = s.substr(i, 2);
        u.First = u.Last = Punct;
        u.Movable = true;
        i += 2;
      } else {
        size_t len;
        const uint32_t cp = DecodeAt(s, i, len);
        u.Bytes = s.substr(i, len);
        u.First = u.Last = ClassOf(cp);
        // Spaces Markdown does not take for spaces of ours (no-break ones)
        // may stand inside marks: they go outside as punctuation does.
        u.Movable = u.First != Word;
        i += len;
      }
      Units.push_back(std::move(u));
    }
  }

  // The marks as runs of formats: a mark closes where its part ends and
  // reopens after any that must close first; of marks opening together, the
  // longer-lasting stands outside.
  void Place() {
    const size_t n = Units.size();
    Clusters.assign(n + 1, {});
    std::vector<std::array<size_t, Kinds>> until(n + 1);
    for (int k = 0; k < Kinds; ++k) until[n][k] = n;
    for (size_t i = n; i-- > 0;)
      for (int k = 0; k < Kinds; ++k) until[i][k] = (Units[i].Format >> k & 1) ? until[i + 1][k] : i;
    std::vector<int> stack; // pair indices
    for (size_t i = 0; i <= n; ++i) {
      const uint8_t want = i < n ? Units[i].Format : 0;
      // Close from the top down to the last mark that is still wanted below all unwanted ones.
      size_t keep = 0;
      while (keep < stack.size() && (want >> Pairs[static_cast<size_t>(stack[keep])].Kind & 1)) ++keep;
      while (stack.size() > keep) {
        TPair &p = Pairs[static_cast<size_t>(stack.back())];
        p.CloseAt = i;
        Clusters[i].push_back({p.Kind, false, stack.back()});
        stack.pop_back();
      }
      uint8_t have = 0;
      for (int p : stack) have |= static_cast<uint8_t>(1u << Pairs[static_cast<size_t>(p)].Kind);
      // Italic outside bold outside strike where they last alike.
      std::vector<int> opening;
      for (int k : {Italic, Bold, Strike})
        if ((want >> k & 1) && !(have >> k & 1)) opening.push_back(k);
      for (size_t a = 1; a < opening.size(); ++a)
        for (size_t b = a; b > 0 && until[i][static_cast<size_t>(opening[b])] > until[i][static_cast<size_t>(opening[b - 1])]; --b)
          std::swap(opening[b], opening[b - 1]);
      for (int k : opening) {
        Pairs.push_back({k, i, n});
        const int id = static_cast<int>(Pairs.size() - 1);
        Clusters[i].push_back({k, true, id});
        stack.push_back(id);
        if (k != Strike) ByKind[static_cast<size_t>(k)].push_back(id);
      }
    }
  }

  // What stands left of the marks before Units[k], as Markdown sees it.
  TClass LeftOf(size_t k) const {
    if (k == 0) return Space;
    const TUnit &u = Units[k - 1];
    if (u.Kind == TUnit::Break) return Space; // a new line
    return u.Last;
  }

  // What stands right of them: spaces before a line break are dropped, and
  // the break itself is written starting with "\".
  TClass RightOf(size_t k) const {
    if (k == Units.size()) return Space;
    for (size_t j = k; j < Units.size(); ++j) {
      const TUnit &u = Units[j];
      if (u.Kind == TUnit::Break) return Punct;
      if (!(u.Kind == TUnit::Char && u.Bytes == " ")) return j == k ? u.First : Space;
    }
    return Space;
  }

  static std::string Entity(const std::string &bytes) {
    size_t len;
    return "&#" + std::to_string(DecodeAt(bytes, 0, len)) + ";";
  }

  // Marks Markdown cannot read where they stand (opening with punctuation
  // inside and a letter outside, or closing so; strikethrough's tildes
  // count as nothing beside "*" and "_"): the punctuation next to them moves
  // outside, marks right around a link go inside its brackets, or where
  // neither helps (code), the letter outside is written as a character
  // reference, which puts punctuation beside the marks. The fix that leaves
  // the fewest doubts wins.
  void Repair() {
    std::vector<int> each(Clusters.size());
    // A fix can move marks onto the next character, which may need one too.
    for (int pass = 0; pass < 8 && TotalCost(&each) >= Wrong; ++pass)
      if (!RepairOnce(each)) return;
  }

  bool RepairOnce(std::vector<int> &each) {
    bool fixed = false;
    for (size_t k = 0; k < Clusters.size(); ++k) {
      if (each[k] < Wrong) continue;
      // The pairs whose marks the fixes move or stand beside, and the
      // clusters whose reading they can change.
      std::vector<int> near;
      size_t lo = k == 0 ? 0 : k - 1, hi = std::min(k + 1, Clusters.size() - 1);
      for (size_t i = lo; i <= k + 1 && i < Clusters.size(); ++i)
        for (auto &m : Clusters[i]) near.push_back(m.Pair);
      for (int i : near) {
        lo = std::min(lo, Pairs[static_cast<size_t>(i)].OpenAt);
        hi = std::max(hi, Pairs[static_cast<size_t>(i)].CloseAt);
      }
      const TSaved saved = Save(k, lo, hi, near);
      // A fix must leave fewer runs misread; of those, the one with the
      // fewest doubts. Character references only where no move does.
      int best = RangeCost(lo, hi) / Wrong * Wrong, bestFix = -1;
      for (int fix = 0; fix < 7; ++fix) {
        if (fix == 4 && bestFix >= 0) break;
        if (Apply(k, fix)) {
          ChooseDelimiters(&near, lo, hi);
          const int cost = RangeCost(lo, hi);
          if (cost < best) best = cost, bestFix = fix;
        }
        Restore(saved);
      }
      if (bestFix >= 0) {
        Apply(k, bestFix);
        ChooseDelimiters(&near, lo, hi);
        for (size_t i = lo; i <= hi; ++i) each[i] = CostAt(i);
        fixed = true;
      }
    }
    return fixed;
  }

  // What a fix at cluster k changes: the marks' places between lo and hi,
  // the pairs near it and the two characters beside it.
  struct TSaved {
    size_t FirstUnit, Lo;
    std::vector<TUnit> Units;
    std::vector<std::vector<TMark>> Clusters;
    std::vector<std::pair<int, TPair>> Pairs;
  };
  TSaved Save(size_t k, size_t lo, size_t hi, const std::vector<int> &near) const {
    TSaved s{k == 0 ? 0 : k - 1, lo, {}, {}, {}};
    for (size_t i = s.FirstUnit; i <= k && i < Units.size(); ++i) s.Units.push_back(Units[i]);
    for (size_t i = lo; i <= hi; ++i) s.Clusters.push_back(Clusters[i]);
    for (int i : near) s.Pairs.emplace_back(i, Pairs[static_cast<size_t>(i)]);
    return s;
  }
  void Restore(const TSaved &s) {
    for (size_t i = 0; i < s.Units.size(); ++i) Units[s.FirstUnit + i] = s.Units[i];
    for (size_t i = 0; i < s.Clusters.size(); ++i) Clusters[s.Lo + i] = s.Clusters[i];
    for (auto &p : s.Pairs) Pairs[static_cast<size_t>(p.first)] = p.second;
  }

  bool MoveOpenersRight(size_t k) {
    std::vector<TMark> closers, openers;
    for (auto &m : Clusters[k]) (m.Open ? openers : closers).push_back(m);
    if (openers.empty() || k >= Units.size() || !Units[k].Movable || !Clusters[k + 1].empty()) return false;
    size_t to = k + 1; // past a run of spaces at once
    while (Units[to - 1].First == Space && to < Units.size() && Units[to].First == Space && Clusters[to + 1].empty()) ++to;
    for (auto &m : openers) Pairs[static_cast<size_t>(m.Pair)].OpenAt = to;
    Clusters[k] = closers;
    Clusters[to] = openers;
    return true;
  }
  bool MoveClosersLeft(size_t k) {
    std::vector<TMark> closers, openers;
    for (auto &m : Clusters[k]) (m.Open ? openers : closers).push_back(m);
    if (closers.empty() || k < 2 || !Units[k - 1].Movable || !Clusters[k - 1].empty()) return false;
    size_t to = k - 1;
    while (Units[to].First == Space && to >= 2 && Units[to - 1].First == Space && Clusters[to - 1].empty()) --to;
    for (auto &m : closers) Pairs[static_cast<size_t>(m.Pair)].CloseAt = to;
    Clusters[k] = openers;
    Clusters[to] = closers;
    return true;
  }
  bool IsAtom(size_t unit, const char *start) const {
    return unit < Units.size() && Units[unit].Kind == TUnit::Atom && Units[unit].Bytes.rfind(start, 0) == 0;
  }
  // Marks right around a link go inside its brackets, around its text.
  bool IntoLink(size_t k) {
    auto &c = Clusters[k];
    size_t open = 0, close = 0; // the clusters right after "[" and right before "]("
    std::vector<size_t> moving;  // indices into c
    if (IsAtom(k, "[")) {
      for (size_t i = c.size(); i-- > 0 && c[i].Open;) {
        const size_t j = Pairs[static_cast<size_t>(c[i].Pair)].CloseAt;
        if (!moving.empty() && j != close + 1) break;
        if (j < k + 2 || !IsAtom(j - 1, "](")) break;
        close = j - 1;
        moving.push_back(i);
      }
      open = k + 1;
    } else if (k > 0 && IsAtom(k - 1, "](")) {
      for (size_t i = 0; i < c.size() && !c[i].Open; ++i) {
        const size_t j = Pairs[static_cast<size_t>(c[i].Pair)].OpenAt;
        if (!moving.empty() && j + 1 != open) break;
        if (!IsAtom(j, "[")) break;
        open = j + 1;
        moving.push_back(i);
      }
      close = k - 1;
    }
    if (moving.empty() || open > close) return false;
    for (size_t u = open; u < close; ++u)
      if (IsAtom(u, "[")) return false; // another link: not this one's brackets
    // The pairs leave both ends: openers before "[" and closers after "](".
    std::vector<int> pairs;
    for (size_t i : moving) pairs.push_back(c[i].Pair);
    auto leaves = [&](const TMark &m) { return std::find(pairs.begin(), pairs.end(), m.Pair) != pairs.end(); };
    std::vector<TMark> inner;
    for (auto &m : Clusters[open - 1]) if (leaves(m)) inner.push_back(m);
    std::vector<TMark> outer;
    for (auto &m : Clusters[close + 1]) if (leaves(m)) outer.push_back(m);
    if (inner.size() != pairs.size() || outer.size() != pairs.size()) return false;
    std::erase_if(Clusters[open - 1], leaves);
    std::erase_if(Clusters[close + 1], leaves);
    Clusters[open].insert(Clusters[open].begin(), inner.begin(), inner.end());
    Clusters[close].insert(Clusters[close].end(), outer.begin(), outer.end());
    for (int p : pairs) {
      Pairs[static_cast<size_t>(p)].OpenAt = open;
      Pairs[static_cast<size_t>(p)].CloseAt = close;
    }
    return true;
  }
  bool ReferenceBefore(size_t k) {
    if (k == 0 || Units[k - 1].Kind != TUnit::Char || Units[k - 1].Last != Word) return false;
    Units[k - 1].Bytes = Entity(Units[k - 1].Bytes);
    Units[k - 1].First = Units[k - 1].Last = Punct;
    return true;
  }
  bool ReferenceAfter(size_t k) {
    if (k >= Units.size() || Units[k].Kind != TUnit::Char || Units[k].First != Word) return false;
    Units[k].Bytes = Entity(Units[k].Bytes);
    Units[k].First = Units[k].Last = Punct;
    return true;
  }
  bool Apply(size_t k, int fix) {
    switch (fix) {
    case 0: return MoveOpenersRight(k);
    case 1: return MoveClosersLeft(k);
    case 2: return MoveOpenersRight(k) && MoveClosersLeft(k);
    case 3: return IntoLink(k);
    case 4: return ReferenceBefore(k);
    case 5: return ReferenceAfter(k);
    default: return ReferenceBefore(k) && ReferenceAfter(k);
    }
  }

  char CharOf(const TMark &m) const {
    if (m.Kind == Strike) return '~';
    return Pairs[static_cast<size_t>(m.Pair)].Underscore ? '_' : '*';
  }

  // How badly Markdown would misread the marks before Units[k]: a run
  // that must open or close but cannot, that would close and open at once
  // (two marks' runs merged), or that is to open but would close a mark
  // still open before it (cmark's rule of three is all that keeps a run
  // that can do both from closing), is wrong; a run that could do either is
  // merely doubtful. open holds the bold and the italic pair open before the
  // cluster (-1 for none).
  int Cost(size_t k, std::array<int, 2> open) const {
    const auto &c = Clusters[k];
    if (c.empty()) return 0;
    for (auto &m : c)
      if (!m.Open && m.Kind != Strike) open[static_cast<size_t>(m.Kind)] = -1;
    std::array<int, 2> openLength{};
    for (size_t i = 0; i < 2; ++i)
      if (open[i] >= 0) openLength[i] = OpeningRunLength(static_cast<size_t>(open[i]));
    int cost = 0;
    const TClass outerLeft = LeftOf(k), outerRight = RightOf(k);
    for (size_t a = 0; a < c.size();) {
      const char ch = CharOf(c[a]);
      size_t b = a;
      bool opens = false, closes = false;
      int length = 0;
      while (b < c.size() && CharOf(c[b]) == ch) {
        (c[b].Open ? opens : closes) = true;
        length += c[b].Kind == Italic ? 1 : 2;
        ++b;
      }
      // cmark-gfm looks past the tildes of strikethrough beside "*" and "_".
      auto seen = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
          if (ch == '~' || CharOf(c[i]) != '~') return true;
        return false;
      };
      const TClass l = seen(0, a) ? Punct : outerLeft, r = seen(b, c.size()) ? Punct : outerRight;
      const bool leftFlanking = r != Space && (r != Punct || l == Space || l == Punct);
      const bool rightFlanking = l != Space && (l != Punct || r == Space || r == Punct);
      bool canOpen = leftFlanking, canClose = rightFlanking;
      if (ch == '_') {
        canOpen = leftFlanking && (!rightFlanking || l == Punct);
        canClose = rightFlanking && (!leftFlanking || r == Punct);
      }
      bool closesEarlier = false;
      if (opens && canClose && ch != '~')
        for (size_t i = 0; i < 2; ++i)
          if (open[i] >= 0 && (Pairs[static_cast<size_t>(open[i])].Underscore ? '_' : '*') == ch &&
              (length % 3 == 0 || (openLength[i] + length) % 3 != 0))
            closesEarlier = true;
      if ((opens && closes) || (opens && !canOpen) || (closes && !canClose) || closesEarlier) cost += Wrong;
      else if (canOpen && canClose) cost += 1;
      for (size_t i = a; i < b; ++i)
        if (c[i].Open && c[i].Kind != Strike) {
          open[static_cast<size_t>(c[i].Kind)] = c[i].Pair;
          openLength[static_cast<size_t>(c[i].Kind)] = length;
        }
      a = b;
    }
    return cost;
  }

  // The length of the delimiter run that opens the pair.
  int OpeningRunLength(size_t pair) const {
    const auto &c = Clusters[Pairs[pair].OpenAt];
    size_t at = 0;
    while (at < c.size() && c[at].Pair != static_cast<int>(pair)) ++at;
    if (at == c.size()) return 0;
    const char ch = CharOf(c[at]);
    size_t a = at, b = at;
    while (a > 0 && CharOf(c[a - 1]) == ch) --a;
    while (b < c.size() && CharOf(c[b]) == ch) ++b;
    int length = 0;
    for (size_t i = a; i < b; ++i) length += c[i].Kind == Italic ? 1 : 2;
    return length;
  }

  // The bold and the italic pair open before cluster k: pairs of one kind
  // never overlap and stay in the order they open.
  std::array<int, 2> OpenBefore(size_t k) const {
    std::array<int, 2> open{-1, -1};
    for (size_t kind = 0; kind < 2; ++kind) {
      const auto &list = ByKind[kind];
      auto it = std::partition_point(list.begin(), list.end(),
                                     [&](int p) { return Pairs[static_cast<size_t>(p)].OpenAt < k; });
      if (it != list.begin() && Pairs[static_cast<size_t>(*(it - 1))].CloseAt >= k) open[kind] = *(it - 1);
    }
    return open;
  }

  int CostAt(size_t k) const { return Clusters[k].empty() ? 0 : Cost(k, OpenBefore(k)); }

  int RangeCost(size_t lo, size_t hi) const {
    int cost = 0;
    for (size_t k = lo; k <= hi; ++k) cost += CostAt(k);
    return cost;
  }

  int TotalCost(std::vector<int> *each = nullptr) const {
    int total = 0;
    for (size_t k = 0; k < Clusters.size(); ++k) {
      const int cost = CostAt(k);
      if (each) (*each)[k] = cost;
      total += cost;
    }
    return total;
  }

  // "*" everywhere, then "_" for the marks where that reads better, one
  // pair at a time: those given, else those at or around a cluster that
  // reads badly. A pair's character changes the reading of its span only.
  void ChooseDelimiters(const std::vector<int> *only = nullptr, size_t lo = 0, size_t hi = 0) {
    std::vector<int> each(Clusters.size());
    std::vector<int> costlyBefore(Clusters.size() + 1);
    for (int round = 0; round < 4; ++round) {
      std::vector<int> candidates;
      if (only) {
        if (RangeCost(lo, hi) == 0) return;
        candidates = *only;
      } else {
        if (TotalCost(&each) == 0) return;
        for (size_t k = 0; k < each.size(); ++k) costlyBefore[k + 1] = costlyBefore[k] + (each[k] > 0);
        for (size_t i = 0; i < Pairs.size(); ++i) {
          const TPair &p = Pairs[i];
          if (each[p.OpenAt] > 0 || each[p.CloseAt] > 0 || costlyBefore[p.CloseAt] > costlyBefore[p.OpenAt + 1])
            candidates.push_back(static_cast<int>(i));
        }
      }
      bool better = false;
      for (int i : candidates) {
        TPair &p = Pairs[static_cast<size_t>(i)];
        if (p.Kind == Strike) continue;
        const int before = RangeCost(p.OpenAt, p.CloseAt);
        if (before == 0) continue;
        p.Underscore = !p.Underscore;
        if (RangeCost(p.OpenAt, p.CloseAt) < before) better = true;
        else p.Underscore = !p.Underscore;
      }
      if (!better) return;
    }
  }

  std::string Write() const {
    std::string out;
    for (size_t k = 0; k <= Units.size(); ++k) {
      for (auto &m : Clusters[k]) out.append(m.Kind == Italic ? 1 : 2, CharOf(m));
      if (k < Units.size()) out += Units[k].Bytes;
    }
    return out;
  }
};

} // namespace

std::string Resolve(const std::string &marked) {
  if (marked.find_first_of(std::string("\x02\x03\x04\x05\x06\x07\x0E\x0F", 8)) == std::string::npos) return marked;
  return TResolver(marked).Run();
}

} // namespace emphasis
