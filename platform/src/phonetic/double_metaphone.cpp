// Double Metaphone: a primary and an alternate key per word, built letter
// by letter with look-around rules for the spellings of many languages.
#include <initializer_list>

#include "phonetic/ascii_letters.h"
#include "platform/phonetic.h"

namespace platform::phonetic {
namespace {

// Two keys that grow separately and are each cut at max_ characters. They can differ in length,
// because some rules write to one key only.
class Keys {
 public:
  explicit Keys(std::size_t max) : max_(max) {}
  void add(std::string_view both) { add(both, both); }
  void add(std::string_view primary, std::string_view alternate) {
    add_primary(primary);
    add_alternate(alternate);
  }
  void add_primary(std::string_view s) { append(primary_, s); }
  void add_alternate(std::string_view s) { append(alternate_, s); }
  // Both keys must be full before encoding may stop, since one can lag behind the other. A max_ of
  // zero is complete at once.
  bool complete() const { return primary_.size() >= max_ && alternate_.size() >= max_; }
  // Moves the strings out, so the object is spent afterwards.
  DoubleMetaphoneKeys take() { return {std::move(primary_), std::move(alternate_)}; }

 private:
  // Cuts the piece to the room left: with max_ 4, adding "KS" to "ANK" gives "ANKK".
  void append(std::string& key, std::string_view s) const {
    if (key.size() >= max_) return;
    key.append(s.substr(0, max_ - key.size()));
  }
  std::size_t max_;
  std::string primary_, alternate_;
};

// Walks the word with a cursor i. Each letter method looks around i, adds its codes to keys_ and
// returns the next index to read, which must be greater than i or the loop in run() would not end.
class Encoder {
 public:
  Encoder(std::string word, std::size_t max) : v_(std::move(word)), n_(static_cast<long>(v_.size())), keys_(max) {}

  DoubleMetaphoneKeys run() {
    // Judged on the whole word before the loop, because the G, J, R, S and Z rules read it at
    // whatever position they run.
    slavo_germanic_ = v_.find('W') != std::string::npos || v_.find('K') != std::string::npos ||
                      v_.find("CZ") != std::string::npos;
    // Skipping the first letter starts the cursor at 1, so rules that test i == 0 do not fire for
    // such words: KNIGHT starts at its N.
    long i = silent_start() ? 1 : 0;
    while (!keys_.complete() && i <= n_ - 1) {
      switch (v_[i]) {
        case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
          // Vowels, Y included, are coded only in first place. Other methods can therefore step
          // over a following vowel without losing anything.
          if (i == 0) keys_.add("A");
          ++i;
          break;
        case 'B': keys_.add("P"); i += at(i + 1) == 'B' ? 2 : 1; break;
        case 'C': i = c(i); break;
        case 'D': i = d(i); break;
        case 'F': keys_.add("F"); i += at(i + 1) == 'F' ? 2 : 1; break;
        case 'G': i = g(i); break;
        case 'H': i = h(i); break;
        case 'J': i = j(i); break;
        case 'K': keys_.add("K"); i += at(i + 1) == 'K' ? 2 : 1; break;
        case 'L': i = l(i); break;
        case 'M': keys_.add("M"); i += m_skips_next(i) ? 2 : 1; break;
        case 'N': keys_.add("N"); i += at(i + 1) == 'N' ? 2 : 1; break;
        case 'P': i = p(i); break;
        case 'Q': keys_.add("K"); i += at(i + 1) == 'Q' ? 2 : 1; break;
        case 'R': i = r(i); break;
        case 'S': i = s(i); break;
        case 'T': i = t(i); break;
        case 'V': keys_.add("F"); i += at(i + 1) == 'V' ? 2 : 1; break;
        case 'W': i = w(i); break;
        case 'X': i = x(i); break;
        case 'Z': i = z(i); break;
        default: ++i; break;
      }
    }
    return keys_.take();
  }

 private:
  // Reading outside the word gives '\0', which equals no letter and is no vowel, so look-around
  // tests need no bounds checks.
  char at(long i) const { return i < 0 || i >= n_ ? '\0' : v_[i]; }
  static bool vowel(char c) { return c != '\0' && std::string_view("AEIOUY").find(c) != std::string_view::npos; }
  // Whether the `len` characters at `start` equal one of `options`.
  bool has(long start, long len, std::initializer_list<std::string_view> options) const {
    // A window that crosses either end of the word never matches, so callers may pass negative
    // starts. The options must be exactly `len` long, or they cannot match.
    if (start < 0 || start + len > n_) return false;
    const std::string_view piece(v_.data() + start, static_cast<std::size_t>(len));
    for (std::string_view o : options)
      if (piece == o) return true;
    return false;
  }
  bool silent_start() const {
    for (std::string_view p : {"GN", "KN", "PN", "WR", "PS"})
      if (std::string_view(v_).starts_with(p)) return true;
    return false;
  }
  // Tests the start of the word wherever the cursor is, so SCH at the front also changes how a
  // later CH, G or TH is coded.
  bool germanic_start() const { return has(0, 4, {"VAN ", "VON "}) || has(0, 3, {"SCH"}); }

  // The order of the tests matters: special spellings come first, and the plain K at the end takes
  // what is left.
  long c(long i) {
    if (c_as_k(i)) {
      keys_.add("K");
      return i + 2;
    }
    if (i == 0 && has(i, 6, {"CAESAR"})) {
      keys_.add("S");
      return i + 2;
    }
    if (has(i, 2, {"CH"})) return ch(i);
    if (has(i, 2, {"CZ"}) && !has(i - 2, 4, {"WICZ"})) {
      keys_.add("S", "X");
      return i + 2;
    }
    // The cursor passes C, C and I, as in FOCACCIA, where it lands on the final A.
    if (has(i + 1, 3, {"CIA"})) {
      keys_.add("X");
      return i + 3;
    }
    // A word starting with MCC is kept out of cc(): MCCLELLAN gets a single K from the plain case
    // below.
    if (has(i, 2, {"CC"}) && !(i == 1 && at(0) == 'M')) return cc(i);
    if (has(i, 2, {"CK", "CG", "CQ"})) {
      keys_.add("K");
      return i + 2;
    }
    if (has(i, 2, {"CI", "CE", "CY"})) {
      if (has(i, 3, {"CIO", "CIE", "CIA"})) keys_.add("S", "X");
      else keys_.add("S");
      return i + 2;
    }
    keys_.add("K");
    if (has(i + 1, 2, {" C", " Q", " G"})) return i + 3;
    if (has(i + 1, 1, {"C", "K", "Q"}) && !has(i + 1, 2, {"CE", "CI"})) return i + 2;
    return i + 1;
  }

  // Germanic "ach" and the Italian "chia".
  bool c_as_k(long i) const {
    if (has(i, 4, {"CHIA"})) return true;
    if (i <= 1) return false;
    if (vowel(at(i - 2))) return false;
    if (!has(i - 1, 3, {"ACH"})) return false;
    const char next2 = at(i + 2);
    return (next2 != 'I' && next2 != 'E') || has(i - 2, 6, {"BACHER", "MACHER"});
  }

  long cc(long i) {
    // ACCIDENT and SUCCEED keep both sounds as KS, and other soft cases give X. HU is excluded so
    // that BACCHUS falls through to K.
    if (has(i + 2, 1, {"I", "E", "H"}) && !has(i + 2, 2, {"HU"})) {
      if ((i == 1 && at(i - 1) == 'A') || has(i - 1, 5, {"UCCEE", "UCCES"})) keys_.add("KS");
      else keys_.add("X");
      return i + 3;
    }
    keys_.add("K");
    return i + 2;
  }

  // Reached from c() once c_as_k() has declined. MICHAEL takes the first branch and gets K with
  // alternate X.
  long ch(long i) {
    if (i > 0 && has(i, 4, {"CHAE"})) {
      keys_.add("K", "X");
      return i + 2;
    }
    if (greek_ch(i) || germanic_ch(i)) {
      keys_.add("K");
      return i + 2;
    }
    if (i > 0) {
      if (has(0, 2, {"MC"})) keys_.add("K");
      else keys_.add("X", "K");
    } else {
      keys_.add("X");
    }
    return i + 2;
  }

  // Applies at the start of the word only: CHORUS and CHARISMA give K, while CHORE is excluded and
  // ends up as X.
  bool greek_ch(long i) const {
    if (i != 0) return false;
    if (!has(i + 1, 5, {"HARAC", "HARIS"}) && !has(i + 1, 3, {"HOR", "HYM", "HIA", "HEM"})) return false;
    return !has(0, 5, {"CHORE"});
  }

  bool germanic_ch(long i) const {
    // The last clause needs A, O, U or E before CH, or CH in first place. LOCH therefore gives K,
    // while RICH falls through to X with alternate K.
    return germanic_start() || has(i - 2, 6, {"ORCHES", "ARCHIT", "ORCHID"}) || has(i + 2, 1, {"T", "S"}) ||
           ((has(i - 1, 1, {"A", "O", "U", "E"}) || i == 0) &&
            (has(i + 2, 1, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}) || i + 1 == n_ - 1));
  }

  long d(long i) {
    if (has(i, 2, {"DG"})) {
      // EDGE gives J and the cursor passes the vowel too; EDGAR gives TK.
      if (has(i + 2, 1, {"I", "E", "Y"})) {
        keys_.add("J");
        return i + 3;
      }
      keys_.add("TK");
      return i + 2;
    }
    keys_.add("T");
    return has(i, 2, {"DT", "DD"}) ? i + 2 : i + 1;
  }

  long g(long i) {
    const char next = at(i + 1);
    if (next == 'H') return gh(i);
    if (next == 'N') {
      // AGNES gets KN with alternate N. SIGN takes the next branch, which swaps the two, and
      // CAGNEY gets KN in both keys because of its EY.
      if (i == 1 && vowel(at(0)) && !slavo_germanic_) keys_.add("KN", "N");
      else if (!has(i + 2, 2, {"EY"}) && at(i + 1) != 'Y' && !slavo_germanic_) keys_.add("N", "KN");
      else keys_.add("KN");
      return i + 2;
    }
    if (has(i + 1, 2, {"LI"}) && !slavo_germanic_) {
      keys_.add("KL", "L");
      return i + 2;
    }
    if (i == 0 && (next == 'Y' || has(i + 1, 2, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
      keys_.add("K", "J");
      return i + 2;
    }
    // ANGER gets K with alternate J here. DANGER is excluded and gets J with alternate K from the
    // test below.
    if ((has(i + 1, 2, {"ER"}) || next == 'Y') && !has(0, 6, {"DANGER", "RANGER", "MANGER"}) &&
        !has(i - 1, 1, {"E", "I"}) && !has(i - 1, 3, {"RGY", "OGY"})) {
      keys_.add("K", "J");
      return i + 2;
    }
    if (has(i + 1, 1, {"E", "I", "Y"}) || has(i - 1, 4, {"AGGI", "OGGI"})) {
      // TARGET has a hard G because of ET, so both keys get K.
      if (germanic_start() || has(i + 1, 2, {"ET"})) keys_.add("K");
      else if (has(i + 1, 3, {"IER"})) keys_.add("J");
      else keys_.add("J", "K");
      return i + 2;
    }
    keys_.add("K");
    return next == 'G' ? i + 2 : i + 1;
  }

  long gh(long i) {
    if (i > 0 && !vowel(at(i - 1))) {
      keys_.add("K");
      return i + 2;
    }
    if (i == 0) {
      keys_.add(at(i + 2) == 'I' ? "J" : "K");
      return i + 2;
    }
    // "hugh", "bough", "though": silent after these letters.
    if ((i > 1 && has(i - 2, 1, {"B", "H", "D"})) || (i > 2 && has(i - 3, 1, {"B", "H", "D"})) ||
        (i > 3 && has(i - 4, 1, {"B", "H"}))) {
      return i + 2;
    }
    // LAUGH and TOUGH end in F. THROUGH also has a listed letter three back, but the H four back
    // has already made it silent above. After I, as in LIGHT, nothing is added.
    if (i > 2 && at(i - 1) == 'U' && has(i - 3, 1, {"C", "G", "L", "R", "T"})) keys_.add("F");
    else if (i > 0 && at(i - 1) != 'I') keys_.add("K");
    return i + 2;
  }

  long h(long i) {
    // Kept only first or between vowels, before a vowel.
    if ((i == 0 || vowel(at(i - 1))) && vowel(at(i + 1))) {
      keys_.add("H");
      return i + 2;
    }
    return i + 1;
  }

  long j(long i) {
    if (has(i, 4, {"JOSE"}) || has(0, 4, {"SAN "})) {
      // JOSE alone gives H in both keys, while JOSEPH gives J with alternate H.
      if ((i == 0 && at(i + 4) == ' ') || n_ == 4 || has(0, 4, {"SAN "})) keys_.add("H");
      else keys_.add("J", "H");
      return i + 1;
    }
    if (i == 0 && !has(i, 4, {"JOSE"})) {
      keys_.add("J", "A");
    } else if (vowel(at(i - 1)) && !slavo_germanic_ && (at(i + 1) == 'A' || at(i + 1) == 'O')) {
      keys_.add("J", "H");
    } else if (i == n_ - 1) {
      keys_.add("J", " ");
    } else if (!has(i + 1, 1, {"L", "T", "K", "S", "N", "M", "B", "Z"}) && !has(i - 1, 1, {"S", "K", "L"})) {
      // FJORD keeps its J. In ILJA the L before it makes it silent.
      keys_.add("J");
    }
    return at(i + 1) == 'J' ? i + 2 : i + 1;
  }

  long l(long i) {
    if (at(i + 1) == 'L') {
      // Only the primary key gets the L, so the alternate falls one letter behind: CABRILLO gives
      // KPRL and KPR.
      if (spanish_ll(i)) keys_.add_primary("L");
      else keys_.add("L");
      return i + 2;
    }
    keys_.add("L");
    return i + 1;
  }

  bool spanish_ll(long i) const {
    // Here LL is followed by exactly one last letter. The second test covers longer endings such
    // as GALLEGOS.
    if (i == n_ - 3 && has(i - 1, 4, {"ILLO", "ILLA", "ALLE"})) return true;
    return (has(n_ - 2, 2, {"AS", "OS"}) || has(n_ - 1, 1, {"A", "O"})) && has(i - 1, 4, {"ALLE"});
  }

  bool m_skips_next(long i) const {
    if (at(i + 1) == 'M') return true;
    // The B is silent in DUMB and PLUMBER, but LUMBAR keeps it and goes on to code a P.
    return has(i - 1, 3, {"UMB"}) && (i + 1 == n_ - 1 || has(i + 2, 2, {"ER"}));
  }

  long p(long i) {
    if (at(i + 1) == 'H') {
      keys_.add("F");
      return i + 2;
    }
    keys_.add("P");
    // A B after P is swallowed, so CAMPBELL gives KMPL.
    return has(i + 1, 1, {"P", "B"}) ? i + 2 : i + 1;
  }

  // ROGIER gets its R in the alternate key only. ME or MA before the IE, as in MEIER and MAIER,
  // keeps it in both.
  long r(long i) {
    // French final "-ier": silent in the primary key.
    if (i == n_ - 1 && !slavo_germanic_ && has(i - 2, 2, {"IE"}) && !has(i - 4, 2, {"ME", "MA"}))
      keys_.add_alternate("R");
    else
      keys_.add("R");
    return at(i + 1) == 'R' ? i + 2 : i + 1;
  }

  long s(long i) {
    // The S in ISLAND and CARLYSLE is silent, so nothing is added.
    if (has(i - 1, 3, {"ISL", "YSL"})) return i + 1;
    if (i == 0 && has(i, 5, {"SUGAR"})) {
      keys_.add("X", "S");
      return i + 1;
    }
    if (has(i, 2, {"SH"})) {
      keys_.add(has(i + 1, 4, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
      return i + 2;
    }
    if (has(i, 3, {"SIO", "SIA"}) || has(i, 4, {"SIAN"})) {
      if (slavo_germanic_) keys_.add("S");
      else keys_.add("S", "X");
      return i + 3;
    }
    if ((i == 0 && has(i + 1, 1, {"M", "N", "L", "W"})) || has(i + 1, 1, {"Z"})) {
      // The alternate X lets such names meet their SCH spellings: SMITH gives SM0 and XMT, and
      // SCHMIDT gives XMT and SMT.
      keys_.add("S", "X");
      return has(i + 1, 1, {"Z"}) ? i + 2 : i + 1;
    }
    if (has(i, 2, {"SC"})) return sc(i);
    // A final S after AI or OI, as in ARTOIS, reaches the alternate key only.
    if (i == n_ - 1 && has(i - 2, 2, {"AI", "OI"})) keys_.add_alternate("S");
    else keys_.add("S");
    return has(i + 1, 1, {"S", "Z"}) ? i + 2 : i + 1;
  }

  long sc(long i) {
    if (at(i + 2) == 'H') {
      if (has(i + 3, 2, {"OO", "ER", "EN", "UY", "ED", "EM"})) {
        if (has(i + 3, 2, {"ER", "EN"})) keys_.add("X", "SK");
        else keys_.add("SK");
      } else if (i == 0 && !vowel(at(3)) && at(3) != 'W') {
        keys_.add("X", "S");
      } else {
        keys_.add("X");
      }
    } else if (has(i + 2, 1, {"I", "E", "Y"})) {
      keys_.add("S");
    } else {
      keys_.add("SK");
    }
    return i + 3;
  }

  long t(long i) {
    if (has(i, 4, {"TION"}) || has(i, 3, {"TIA", "TCH"})) {
      keys_.add("X");
      return i + 3;
    }
    if (has(i, 2, {"TH"}) || has(i, 3, {"TTH"})) {
      // The digit zero is the code for TH. THOMAS and words starting with SCH get a plain T
      // instead.
      if (has(i + 2, 2, {"OM", "AM"}) || germanic_start()) keys_.add("T");
      else keys_.add("0", "T");
      // For TTH, as in MATTHEW, the cursor lands on the H, which h() then drops because a T comes
      // before it.
      return i + 2;
    }
    keys_.add("T");
    return has(i + 1, 1, {"T", "D"}) ? i + 2 : i + 1;
  }

  long w(long i) {
    // A word that opens with WR never gets here, as run() starts it at the R. This serves WR
    // further in, as in PLAYWRIGHT.
    if (has(i, 2, {"WR"})) {
      keys_.add("R");
      return i + 2;
    }
    if (i == 0 && (vowel(at(i + 1)) || has(i, 2, {"WH"}))) {
      // Only W is consumed. The next vowel adds nothing, and h() drops the H of WHITE because W is
      // not a vowel.
      if (vowel(at(i + 1))) keys_.add("A", "F");
      else keys_.add("A");
      return i + 1;
    }
    if ((i == n_ - 1 && vowel(at(i - 1))) || has(i - 1, 5, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) ||
        has(0, 3, {"SCH"})) {
      keys_.add_alternate("F");
      return i + 1;
    }
    // All four letters are consumed together, so c() and z() do not code the ending again.
    if (has(i, 4, {"WICZ", "WITZ"})) {
      keys_.add("TS", "FX");
      return i + 4;
    }
    return i + 1;
  }

  long x(long i) {
    if (i == 0) {
      keys_.add("S");
      return i + 1;
    }
    // French final "-aux", "-eaux", "-oux" are silent.
    if (!(i == n_ - 1 && (has(i - 3, 3, {"IAU", "EAU"}) || has(i - 2, 2, {"AU", "OU"})))) keys_.add("KS");
    return has(i + 1, 1, {"C", "X"}) ? i + 2 : i + 1;
  }

  long z(long i) {
    if (at(i + 1) == 'H') {
      keys_.add("J");
      return i + 2;
    }
    // PIZZA gets S with alternate TS. So does a later Z in a word flagged slavo_germanic_, unless
    // T comes before it.
    if (has(i + 1, 2, {"ZO", "ZI", "ZA"}) || (slavo_germanic_ && i > 0 && at(i - 1) != 'T')) keys_.add("S", "TS");
    else keys_.add("S");
    return at(i + 1) == 'Z' ? i + 2 : i + 1;
  }

  std::string v_;
  // Signed, so that offsets such as i - 4 can go below zero and be rejected. It must stay declared
  // after v_, because its initializer reads v_.size().
  long n_;
  Keys keys_;
  bool slavo_germanic_ = false;
};

}  // namespace

DoubleMetaphoneKeys double_metaphone(std::string_view letters, std::size_t max_length) {
  // Anything but ASCII letters is dropped before the rules run, so O'Brien is encoded as OBRIEN.
  std::string word = detail::upper_letters(letters);
  if (word.empty()) return {};
  // An encoder serves one word only, as run() moves the finished keys out of it.
  return Encoder(std::move(word), max_length).run();
}

}  // namespace platform::phonetic
