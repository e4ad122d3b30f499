#pragma once

// The command line as data. A sub-command is a table of options — each with its name, the
// value it takes, where that value goes and its line of --help — plus the checks that need
// the whole line. One walk reads the words against the table and the --help lines are
// written from the same table, so what the help promises and what the parser accepts
// cannot part.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zv {

// The kinds of value. Each points at where its value goes: tables are made for the options
// being parsed (and, for --help, for options left at their defaults).
struct FlagValue {  // takes no value: sets the flag
  bool* target;
};
struct TextValue {  // any word
  std::string* target;
};
struct NumberValue {  // a finite number, lo … hi
  double* target;
  double lo;
  double hi;
};
struct WholeValue {  // a whole number, lo … hi
  std::variant<int*, float*> target;
  double lo;
  double hi;
  // What else the number must be: empty when it is, else what the option takes
  // ("a power of two ({range})"; the placeholders as in CliOption::help).
  std::string (*rule)(int value) = nullptr;
};
struct NamedValue {  // one of a list of names, in any case; stores its index
  int* target;
  int count;
  const char* (*nameOf)(int index);
};
struct ListItemValue {  // one item of a list: parses and appends it; returns what is wrong
  std::function<std::string(std::string_view text)> add;
};
struct CustomValue {  // anything else: returns the whole error text (empty: accepted)
  std::function<std::string(std::string_view option, std::string_view value)> take;
};

struct CliOption {
  std::string_view name;       // "--seek"
  std::string_view valueName;  // after the name in --help ("X"); empty: the option takes no value
  std::variant<FlagValue, TextValue, NumberValue, WholeValue, NamedValue, ListItemValue, CustomValue> value;
  // The --help description; "\n" starts a line under the one before. {range} stands for
  // "lo ... hi", {default} for the value before parsing, {names} for the list of names.
  std::string_view help;
  std::string needs = "a value";  // "option NAME needs …" when the value is missing
  bool joined = false;            // NAME=VALUE in one word is taken too
};
using OptionTable = std::vector<CliOption>;

// What follows a sub-command's leading words.
struct OptionSyntax {
  OptionTable options;
  // A word that is no option ("--…"): true when taken; empty or false: an unknown option.
  std::function<bool(std::string_view word)> word = {};
  // After the last word: what is wrong with the options together, or empty.
  std::function<std::string()> check = {};
};

struct WalkEnd {
  bool help = false;  // --help or -h came before any mistake: show the help, nothing else
  std::string error = {};  // the first mistake, or what the check found
};

// Reads `words` in order into the targets of `syntax`; stops at the first mistake.
WalkEnd WalkOptions(std::span<const std::string_view> words, const OptionSyntax& syntax);

// "unknown option 'WORD' (see --help)"
std::string UnknownOption(std::string_view word);

// A whole-string finite number, or false.
bool ToNumber(std::string_view text, double& out);

// Appends one item to `list` per value, parsed by `parse` (an empty string, or what is wrong).
template <typename Item>
ListItemValue ListItem(std::vector<Item>& list, std::string (*parse)(std::string_view, Item&)) {
  return {[&list, parse](std::string_view text) {
    Item item;
    std::string why = parse(text, item);
    if (why.empty()) list.push_back(item);
    return why;
  }};
}

// The --help lines of `table`: "  NAME VALUE" and the description from column 18, lines
// broken at 90 columns. The options that `described` has too are not told again: they are
// named together, "… as for `where`", where the first of them stands.
std::string HelpLines(const OptionTable& table, const OptionTable& described = {}, std::string_view where = {});

// One --help line for an option that no table holds (--help itself).
std::string HelpLine(std::string_view label, std::string_view description);

}  // namespace zv
