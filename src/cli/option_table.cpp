/*
 * Reads a sub-command's words against its option table and writes that table's --help text.
 * WalkOptions matches each word to a CliOption and Take parses the value through a std::visit over
 * the option's value kind, storing it through the kind's target pointer. Expand reads the same
 * bounds, defaults and names to fill help placeholders and rule messages. HelpLine and Wrapped lay
 * text out from column 18, wrapping at 90.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

// Labels shorter than this are padded up to it; longer labels get two spaces instead.
constexpr std::size_t kHelpColumn = 18;  // where the descriptions start
constexpr std::size_t kHelpWidth = 90;   // no --help line is wider

// Merges several lambdas into one visitor for std::visit.
template <typename... Kind>
struct Overloaded : Kind... {
  using Kind::operator()...;
};

// %g keeps up to six significant digits and drops trailing zeros: 0.50 gives "0.5" and 10000000
// gives "1e+07".
std::string Shortest(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// "Hann, Blackman, …": each name quoted as a shell needs it when it has a space or an
// apostrophe.
std::string NameList(const NamedValue& v) {
  std::string names;
  for (int i = 0; i < v.count; ++i) {
    const std::string_view name = v.nameOf(i);
    const bool quote = name.find_first_of(" '") != std::string_view::npos;
    names += (i > 0 ? ", " : "") + (quote ? '"' + std::string(name) + '"' : std::string(name));
  }
  return names;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal returns false for different lengths, so a prefix never matches.
  // Passing unsigned char keeps tolower defined for bytes above 127.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// A --help description with its placeholders ({range}, {default}, {names}) replaced by what
// the option's value kind says.
std::string Expand(std::string_view text, const CliOption& option) {
  // Kinds other than number, whole and named leave all three empty, so their placeholders are
  // replaced by nothing.
  std::string range, defaultValue, names;
  std::visit(Overloaded{
                 [&](const NumberValue& v) {
                   range = Shortest(v.lo) + " ... " + Shortest(v.hi);
                   defaultValue = Shortest(*v.target);
                 },
                 [&](const WholeValue& v) {
                   range = Shortest(v.lo) + " ... " + Shortest(v.hi);
                   std::visit([&](auto* target) { defaultValue = Shortest(*target); }, v.target);
                 },
                 [&](const NamedValue& v) {
                   defaultValue = v.nameOf(*v.target);
                   names = NameList(v);
                 },
                 [](const auto&) {},
             },
             option.value);
  std::string out(text);
  const std::pair<std::string_view, std::string> fills[] = {
      {"{range}", range}, {"{default}", defaultValue}, {"{names}", names}};
  for (const auto& [key, value] : fills) {
    // The search resumes after the inserted text, so a filled value is never scanned again for
    // keys.
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
      out.replace(at, key.size(), value);
    }
  }
  return out;
}

// Parses and stores one value; the error text, or empty.
std::string Take(const CliOption& option, std::string_view value) {
  const std::string name(option.name);
  // Bounds are inclusive. For example, lo 1, hi 2 and "3" give "--x takes a number between 1 and
  // 2, not '3'".
  const auto number = [&](double lo, double hi, double& out) -> std::string {
    if (ToNumber(value, out) && out >= lo && out <= hi) return {};
    return name + " takes a number between " + Shortest(lo) + " and " + Shortest(hi) + ", not '" +
           std::string(value) + "'";
  };
  return std::visit(
      Overloaded{
          [](const FlagValue& v) {
            *v.target = true;
            return std::string();
          },
          [&](const TextValue& v) {
            *v.target = value;
            return std::string();
          },
          [&](const NumberValue& v) { return number(v.lo, v.hi, *v.target); },
          [&](const WholeValue& v) {
            // Parses into a local, so the target is written only after the range, wholeness and
            // rule checks all pass. For example, "2.5" gives "takes a whole number, not 2.5".
            double d = 0.0;
            if (std::string error = number(v.lo, v.hi, d); !error.empty()) return error;
            if (d != std::floor(d)) return name + " takes a whole number, not " + Shortest(d);
            if (v.rule != nullptr) {
              // The rule's text is expanded against this option, so "{range}" inside it shows the
              // option's bounds.
              if (const std::string takes = v.rule(static_cast<int>(d)); !takes.empty()) {
                return name + " takes " + Expand(takes, option);
              }
            }
            std::visit([d](auto* target) { *target = static_cast<int>(d); }, v.target);
            return std::string();
          },
          [&](const NamedValue& v) {
            for (int i = 0; i < v.count; ++i) {
              if (SameIgnoringCase(value, v.nameOf(i))) {
                *v.target = i;
                return std::string();
              }
            }
            // substr(2) drops the leading dashes: "--window" becomes "unknown window 'x' (known:
            // …)".
            return "unknown " + name.substr(2) + " '" + std::string(value) + "' (known: " + NameList(v) + ")";
          },
          [&](const ListItemValue& v) {
            const std::string why = v.add(value);
            return why.empty() ? why : name + " \"" + std::string(value) + "\": " + why;
          },
          [&](const CustomValue& v) { return v.take(option.name, value); },
      },
      option.value);
}

// `line` broken at spaces before kHelpWidth, the lines after the first indented by `indent`.
std::string Wrapped(std::string line, std::size_t indent) {
  std::string out;
  while (line.size() > kHelpWidth) {
    const std::size_t cut = line.rfind(' ', kHelpWidth);
    // Breaks only at a space to the right of the indent, so indented lines never become blank.
    if (cut == std::string::npos || cut <= indent) break;  // a word wider than a line stays whole
    out += line.substr(0, cut) + '\n';
    line = std::string(indent, ' ') + line.substr(cut + 1);
  }
  return out + line + '\n';
}

std::string Label(const CliOption& option) {
  return std::string(option.name) + (option.valueName.empty() ? "" : " ") + std::string(option.valueName);
}

}  // namespace

std::string UnknownOption(std::string_view word) {
  return "unknown option '" + std::string(word) + "' (see --help)";
}

bool ToNumber(std::string_view text, double& out) {
  const std::string s(text);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // strtod must use up the whole string: "12abc" stops at 'a' and fails, "" fails, and "inf" or
  // "nan" parse but fail isfinite.
  return !s.empty() && end != s.c_str() && *end == '\0' && std::isfinite(out);
}

WalkEnd WalkOptions(std::span<const std::string_view> words, const OptionSyntax& syntax) {
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string_view word = words[k];
    // Help wins wherever it appears before a mistake; the words after it are not checked.
    if (word == "--help" || word == "-h") return {.help = true};
    const CliOption* option = nullptr;
    std::string_view value;
    bool haveValue = false;
    // The first matching table entry wins. The joined form needs '=' right after the name, so
    // "--seek=5" gives "5" while "--seeker" matches nothing.
    for (const CliOption& o : syntax.options) {
      if (word == o.name) {
        option = &o;
        break;
      }
      if (o.joined && word.starts_with(o.name) && word.substr(o.name.size()).starts_with('=')) {
        option = &o;
        value = word.substr(o.name.size() + 1);
        haveValue = true;
        break;
      }
    }
    if (option == nullptr) {
      // Words starting with "--" are always unknown. Other words go to syntax.word, and without
      // one they are unknown too.
      if (!word.starts_with("--") && syntax.word && syntax.word(word)) continue;
      return {.error = UnknownOption(word)};
    }
    // Options with no valueName take no following word, and a joined value already supplied one.
    if (!option->valueName.empty() && !haveValue) {
      if (k + 1 == words.size()) return {.error = "option " + std::string(option->name) + " needs " + option->needs};
      value = words[++k];
    }
    if (std::string error = Take(*option, value); !error.empty()) return {.error = std::move(error)};
  }
  // The whole-line check runs only once every word has been accepted.
  return {.error = syntax.check ? syntax.check() : std::string()};
}

std::string HelpLine(std::string_view label, std::string_view description) {
  std::string line = "  " + std::string(label);
  // For example, "  --seek X" is 10 characters and gets 8 spaces to reach column 18.
  line.append(line.size() < kHelpColumn ? kHelpColumn - line.size() : 2, ' ');
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = description.find('\n', start);
    // At the last part, end is npos, so substr takes the rest of the description.
    out += Wrapped(line + std::string(description.substr(start, end - start)), kHelpColumn);
    if (end == std::string_view::npos) return out;
    start = end + 1;
    line.assign(kHelpColumn, ' ');
  }
}

std::string HelpLines(const OptionTable& table, const OptionTable& described, std::string_view where) {
  const auto isDescribed = [&](const CliOption& option) {
    for (const CliOption& d : described) {
      if (d.name == option.name) return true;
    }
    return false;
  };
  std::string shared;
  for (const CliOption& option : table) {
    // Collects the described options' labels, for example "  --a X, --b Y".
    if (isDescribed(option)) shared += (shared.empty() ? "  " : ", ") + Label(option);
  }
  std::string out;
  for (const CliOption& option : table) {
    if (!isDescribed(option)) {
      out += HelpLine(Label(option), Expand(option.help, option));
    } else if (!shared.empty()) {
      out += Wrapped(shared + " as for " + std::string(where), 2);
      shared.clear();
    }
  }
  return out;
}

}  // namespace zv
