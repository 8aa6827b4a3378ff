/*
 * Defines the text form of the test cases and generates them from a seed. FormatLine and ParseLine
 * are inverses: escaped fields are separated by tabs, followed by "=>" and the result.
 * GenerateOperationCases covers arithmetic, comparison and rounding, and GenerateCases adds
 * digests, fixed examples, powers of ten and random texts. Digest cases store only a seed and a
 * count, so the generator has to produce the same cases in the same order wherever they are
 * replayed.
 */
#include "CoreCases.h"

#include "Operands.h"

#include <cstdio>

namespace vantorel::cases {

// Always 21 characters, the length ParseBits demands: 1 is "3FFF:8000000000000000".
std::string BitsText(X87Bits bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", static_cast<unsigned>(bits.signExponent),
                  static_cast<unsigned long long>(bits.significand));
    return text;
}

namespace {

// Takes upper-case digits only, as BitsText and Escape write them. The limit of 16 digits keeps
// the value within 64 bits.
bool HexDigits(std::string_view text, std::uint64_t& value) {
    value = 0;
    if (text.empty() || text.size() > 16) {
        return false;
    }
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return true;
}

// Tabs and line breaks must not appear raw, because they separate fields and cases. Other bytes
// outside printable ASCII become hex, so a line break is written as \x0A.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte such as 0xC2 would be negative, pass the test for control
        // characters and print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i == text.size()) {
            return false;
        }
        if (text[i] == '\\') {
            out += '\\';
        } else if (text[i] == 't') {
            // Here i is at the "x", so two more characters must follow. After the digits i moves
            // by 2 and the loop steps past the last one.
            out += '\t';
        } else if (text[i] == 'x' && i + 2 < text.size()) {
            std::uint64_t byte = 0;
            if (!HexDigits(text.substr(i + 1, 2), byte)) {
                return false;
            }
            out += static_cast<char>(byte);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseBits(std::string_view text, X87Bits& bits) {
    // The length test comes first, which makes the access to text[4] valid. The bits are written
    // only when both halves have parsed.
    if (text.size() != 21 || text[4] != ':') {
        return false;
    }
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    if (!HexDigits(text.substr(0, 4), high) || !HexDigits(text.substr(5), low)) {
        return false;
    }
    bits.signExponent = static_cast<std::uint16_t>(high);
    bits.significand = low;
    return true;
}

std::string FormatLine(const Fields& fields, const std::string& result) {
    std::string line;
    // An empty field still writes its tab, so it comes back as an empty field and later ones keep
    // their positions.
    for (const std::string& field : fields) {
        line += Escape(field);
        line += '\t';
    }
    line += "=>\t";
    line += Escape(result);
    return line;
}

bool ParseLine(std::string_view line, Fields& fields, std::string& result) {
    fields.clear();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // The last part has no tab after it; a length of npos takes the rest of the line.
        parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    // At least one field, the arrow and the result are required. The arrow is looked for only in
    // the second last place, so a field may itself be "=>".
    if (parts.size() < 3 || parts[parts.size() - 2] != "=>") {
        return false;
    }
    for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
        std::string field;
        if (!Unescape(parts[i], field)) {
            return false;
        }
        fields.push_back(std::move(field));
    }
    return Unescape(parts.back(), result);
}

// Every draw from r shifts the ones after it. Adding, removing or reordering draws changes the
// later cases, and with them the expected hash of each stored digest.
std::vector<Fields> GenerateOperationCases(std::uint64_t seed, int perKind) {
    Random r(seed);
    std::vector<Fields> cases;
    for (int i = 0; i < perKind; ++i) {
        for (const char* op : {"add", "sub", "mul", "div"}) {
            // The operator is told by its first letter: "mul" gives '*', "div" gives '/', and both
            // "add" and "sub" get a partner chosen for '+'.
            const char kind = op[0] == 'm' ? '*' : op[0] == 'd' ? '/' : '+';
            const X87Bits a = Operand(r);
            const X87Bits b = Partner(r, a, kind);
            cases.push_back({op, BitsText(a), BitsText(b)});
        }
        const X87Bits x = Operand(r);
        // Two independent operands would hardly ever be equal, so some pairs repeat x to exercise
        // equality.
        const X87Bits y = r.Chance(10) ? x : Partner(r, x, '+');
        cases.push_back({"cmp", BitsText(x), BitsText(y)});
        const X87Bits n = Operand(r);
        cases.push_back({"neg", BitsText(n)});
        cases.push_back({"abs", BitsText(n)});
        cases.push_back({"ilogb", BitsText(n)});
        // Around the integers, halves included, and anywhere.
        const X87Bits near = r.Chance(70) ? Normal(r, X87Bias - 3, X87Bias + 66) : Operand(r);
        cases.push_back({"rint", BitsText(near)});
        // With exponents up to bias + 63 the value stays below 2^64, and clearing the sign makes
        // it non-negative. RunCase would otherwise answer "bad case".
        X87Bits whole = Normal(r, X87Bias - 2, X87Bias + 63);
        whole.signExponent &= X87ExponentMask;
        cases.push_back({"trunc", BitsText(whole)});
    }
    return cases;
}

// Passing the previous result as the start continues the hash: "a" and then "b" gives the same as
// "ab". The multiplication wraps modulo 2^64 by design.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash) {
    for (char c : text) {
        // Without the cast a byte from 0x80 up could be sign-extended and change the upper bits,
        // giving different hashes on different platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    return hash;
}

std::vector<Fields> GenerateCases(std::uint64_t seed, int perKind) {
    std::vector<Fields> cases = GenerateOperationCases(seed, perKind);
    // Digest seeds start at seed + 1, so they do not repeat the operation cases written out in
    // full above.
    for (int i = 1; i <= GoldenDigests; ++i) {
        cases.push_back({"digest", std::to_string(seed + static_cast<std::uint64_t>(i)),
                         std::to_string(GoldenDigestRounds)});
    }
    // The worked examples and the edges.
    const Fields fixed[] = {
        {"convert", "1", "30", "", "100", "69.9"},
        {"convert", "1", "40", "", "100", "69.9"},
        {"convert", "1", "1", "", "100", "69.9"},
        {"convert", "0", "", "8", "100", "69.9"},
        {"convert", "0", "", "1000", "100", "69.9"},
        {"convert", "0", "", "  9.42", "100", "69.9"},
        {"convert", "1", "1E-35", "", "100", "69.9"},
        {"convert", "1", "30", "", "1E3000", "1E3000"},
        {"convert", "1", "1E39", "", "100", "69.9"},
        {"convert", "0", "", "5", "100", "-69.9"},
        {"format", "4007:8D40000000000000", "6", "2"},
        {"format", "4076:FFFFFFFFFFFFFFFF", "6", "2"},
        {"format", "4076:8000000000000000", "6", "2"},
    };
    cases.insert(cases.end(), std::begin(fixed), std::end(fixed));
    // Each power-of-ten factor alone (10^k, 10^32k, 10^512k), then mixed ones.
    std::vector<int> powers;
    // Exponents from 33 to 63 already combine two factors, 10^32 and a smaller one.
    for (int k = 0; k < 64; ++k) {
        powers.push_back(k);
    }
    for (int k = 2; k < 16; ++k) {
        powers.push_back(32 * k);
    }
    for (int k = 1; k < 10; ++k) {
        powers.push_back(512 * k);
    }
    // Steps of 97 mix the factor groups: 970 is 512 + 448 + 10. The last two, 4947 and 5044,
    // exceed the extended range, so their positive forms test the overflow.
    for (int k = 97; k < 5120; k += 97) {
        powers.push_back(k);
    }
    for (int k : powers) {
        cases.push_back({"strict", "1E" + std::to_string(k)});
        cases.push_back({"strict", "1E-" + std::to_string(k)});
    }

    // A generator of its own keeps these cases independent of how many draws the operation cases
    // make.
    Random r(seed ^ 0x5EEDF00Du);
    for (int i = 0; i < perKind; ++i) {
        const std::string strict = NumberText(r);
        cases.push_back({"strict", strict});
        const std::string locale = NumberText(r);
        const bool comma = r.Chance(10);
        cases.push_back({"locale", locale, comma ? "," : "."});

        // Values a box shows: everyday magnitudes, Real6's range, anything.
        const X87Bits value = r.Chance(60)   ? Normal(r, X87Bias - 20, X87Bias + 40)
                              : r.Chance(50) ? Normal(r, X87Bias - 140, X87Bias + 140)
                                             : Operand(r);
        // Both limits stay within the four digits that the case runner accepts for a width or a
        // number of decimals.
        const int width = r.Chance(80) ? 6 : r.Between(0, 40);
        const int decimals = r.Chance(80) ? 2 : r.Between(0, 20);
        cases.push_back(
            {"format", BitsText(value), std::to_string(width), std::to_string(decimals)});
        // Real6 holds exponents from -128 to 126, so a span of 135 either side also reaches values
        // that flush to zero or overflow.
        const X87Bits stored = r.Chance(70) ? Normal(r, X87Bias - 135, X87Bias + 135) : Operand(r);
        cases.push_back({"real6", BitsText(stored)});

        const bool fromMPG = r.Chance(50);
        const std::string source = NumberText(r);
        const bool everyday = r.Chance(70);
        const std::string distance = everyday ? std::to_string(r.Between(0, 500)) : NumberText(r);
        const std::string price = r.Chance(70) ? "69.9" : NumberText(r);
        // The fields follow the order RunConvert reads them in: direction, the two boxes,
        // distance, price. Only the box on the source side is filled.
        cases.push_back({"convert", fromMPG ? "1" : "0", fromMPG ? source : "",
                         fromMPG ? "" : source, distance, price});
    }
    return cases;
}

} // namespace vantorel::cases
