/*
 * Checks a PowerShell script in three passes. The first cuts the text into one flat list of tokens
 * and reports unbalanced quotes and brackets on the way; variables inside expanding strings land
 * in the same list as those in plain code. The second collects the names the script sets, and the
 * third reports variables outside that set and unknown dash words. The set is complete before the
 * third pass starts, so a variable that is set only after its first use still counts as set.
 * Faults follow the order of the passes, not of the lines.
 */
#include "cli/powershell_syntax.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <set>

namespace varquil::testing {
namespace {

// PowerShell's automatic variables and the preference variables a script
// may read without setting them. Names are case-insensitive.
const std::set<std::string, std::less<>> kAutomaticVariables = {
    "$",
    "?",
    "^",
    "_",
    "args",
    "consolefilename",
    "error",
    "erroractionpreference",
    "event",
    "eventargs",
    "executioncontext",
    "false",
    "foreach",
    "home",
    "host",
    "input",
    "lastexitcode",
    "matches",
    "myinvocation",
    "null",
    "pid",
    "profile",
    "psboundparameters",
    "pscmdlet",
    "pscommandpath",
    "pshome",
    "psitem",
    "psnativecommandargumentpassing",
    "psscriptroot",
    "psversiontable",
    "pwd",
    "this",
    "true",
};

// These take no case prefix: "ceq" passes as "eq", but "cand" is refused.
const std::set<std::string, std::less<>> kOperators = {
    "and", "band", "bnot", "bor", "bxor", "f",  "join", "not",
    "or",  "shl",  "shr",  "xor", "as",   "is", "isnot"};

// Comparison operators, each also with a "c" (case-sensitive) or "i"
// (case-insensitive) in front.
const std::set<std::string, std::less<>> kComparisonOperators = {
    "contains", "eq",       "ge",      "gt",   "in",          "le",
    "like",     "lt",       "match",   "ne",   "notcontains", "notin",
    "notlike",  "notmatch", "replace", "split"};

bool IsOperator(std::string_view word) {
  if (kOperators.contains(word) || kComparisonOperators.contains(word)) {
    return true;
  }
  // The size test also keeps word[0] valid for an empty word. "cne" is looked up again as "ne".
  return word.size() > 1 && (word[0] == 'c' || word[0] == 'i') &&
         kComparisonOperators.contains(word.substr(1));
}

bool IsNameChar(char c) {
  // Where char is signed, bytes above 127 are negative, and the <cctype> functions are undefined
  // for those without the cast.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

struct Token {
  enum class Kind {
    kVariable,
    kWord,
    kDashWord,
    // A comma, "=" or a compound such as "+=". IsAssignment takes whatever is not a comma for an
    // assignment, so a new kind of punctuation here would change which variables count as set.
    kPunct,
    kOpen,
    kClose,
    kOther
  };
  Kind kind;
  std::string text;  // a variable's name without "$", a bracket as written
  // The line reached when the token was emitted; for a string over several lines, the one it ends
  // on.
  int line;
};

// All methods move the one cursor i_. Code, DoubleQuoted, HereString and Dollar call each other
// for code nested in strings, so the call stack remembers which string to return to. The script is
// only viewed and must outlive the lexer; tokens hold copies of their text.
class Lexer {
 public:
  explicit Lexer(std::string_view script) : s_(script) {}

  void Run() {
    Code(kTopLevel);
    // What is left on the stack is reported outermost first, at the line of the opening bracket.
    for (const Open& open : open_) {
      Fault(open.line, "'" + open.text + "' is never closed");
    }
  }

  const std::vector<Token>& tokens() const { return tokens_; }
  std::vector<std::string>& faults() { return faults_; }

  void Fault(int line, const std::string& text) {
    faults_.push_back("line " + std::to_string(line) + ": " + text);
  }

 private:
  // No bracket stack gets this deep, so the depth test in Code never ends the outermost call.
  static constexpr std::size_t kTopLevel =
      std::numeric_limits<std::size_t>::max();

  struct Open {
    std::string text;
    int line;
  };

  bool At(std::string_view text) const {
    return s_.substr(i_).starts_with(text);
  }
  char Peek(std::size_t ahead = 0) const {
    // The '\0' past the end is no letter, digit or bracket, so loops that scan with Peek stop
    // there without a bounds check of their own.
    return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0';
  }
  // Moves past one character, counting lines.
  void Step() {
    if (s_[i_] == '\n') ++line_;
    ++i_;
  }
  void Emit(Token::Kind kind, std::string text) {
    tokens_.push_back({kind, std::move(text), line_});
  }

  void PushOpen(std::string text) {
    // The token takes its copy first, as the next line moves the text away.
    Emit(Token::Kind::kOpen, text);
    open_.push_back({std::move(text), line_});
  }

  // Code until the bracket that makes the stack `stop_depth` deep closes
  // (the whole text for kTopLevel).
  void Code(std::size_t stop_depth) {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (std::isspace(static_cast<unsigned char>(c)) != 0) {
        Step();
      } else if (At("<#")) {
        int start = line_;
        // The search starts behind "<#", so the "#" in "<#>" cannot serve both ends.
        std::size_t end = s_.find("#>", i_ + 2);
        if (end == std::string_view::npos) {
          Fault(start, "block comment never ends");
          end = s_.size();
        }
        while (i_ < std::min(end + 2, s_.size())) Step();
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') Step();
      } else if (c == '`') {
        Step();
        // The escaped character is skipped unread: an escaped "$" starts no variable, and an
        // escaped newline is still counted.
        if (i_ < s_.size()) Step();
      } else if ((At("@'") || At("@\"")) && RestOfLineIsBlank(i_ + 2)) {
        // Taken for an ordinary string, the text would end at its first quote.
        HereString();
      } else if (c == '\'') {
        SingleQuoted();
      } else if (c == '"') {
        Step();
        DoubleQuoted(line_);
      } else if (c == '@' && (Peek(1) == '(' || Peek(1) == '{')) {
        i_ += 2;
        PushOpen(std::string(s_.substr(i_ - 2, 2)));
      } else if (c == '@' && IsNameChar(Peek(1))) {
        // The name is stored without its sign, so a fault about "@rest" reads "$rest".
        ++i_;
        Variable();
      } else if (c == '$') {
        if (Peek(1) == '(') {
          i_ += 2;
          PushOpen("$(");
        } else {
          ++i_;
          if (!Variable()) Emit(Token::Kind::kOther, "$");
        }
      } else if (c == '(' || c == '{' || c == '[') {
        ++i_;
        PushOpen(std::string(1, c));
      } else if (c == ')' || c == '}' || c == ']') {
        ++i_;
        Emit(Token::Kind::kClose, std::string(1, c));
        Close(c);
        // Close pops even for the wrong bracket, so a subexpression in a string ends here too and
        // the string goes on.
        if (open_.size() == stop_depth) return;
      } else if (c == '-' &&
                 std::isalpha(static_cast<unsigned char>(Peek(1)))) {
        // The dash is dropped. At least one letter follows, so a dash word's text is never empty.
        std::size_t start = ++i_;
        while (std::isalpha(static_cast<unsigned char>(Peek())) != 0) ++i_;
        Emit(Token::Kind::kDashWord, std::string(s_.substr(start, i_ - start)));
      } else if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
        // Dashes belong to the word: "get-item" is one token, and its "-item" is not checked as an
        // operator.
        std::size_t start = i_;
        while (IsNameChar(Peek()) || Peek() == '-' || Peek() == '.') ++i_;
        Emit(Token::Kind::kWord, std::string(s_.substr(start, i_ - start)));
      } else if (std::string_view("+-*/%").find(c) != std::string_view::npos &&
                 Peek(1) == '=') {
        // One token for both characters keeps the variable directly before the assignment, where
        // AssignedVariables looks for it.
        i_ += 2;
        Emit(Token::Kind::kPunct, std::string(s_.substr(i_ - 2, 2)));
      } else {
        ++i_;
        Emit(std::string_view(",=").find(c) != std::string_view::npos
                 ? Token::Kind::kPunct
                 : Token::Kind::kOther,
             std::string(1, c));
      }
    }
  }

  void Close(char c) {
    static constexpr std::string_view kPairs = "()[]{}";
    if (open_.empty()) {
      Fault(line_, std::string("'") + c + "' with nothing open");
      return;
    }
    const Open& open = open_.back();
    // The last character decides, so "@{" and "${" style openers need no entries of their own: '{'
    // is at index 4 and its partner '}' at 5.
    char expected = kPairs[kPairs.find(open.text.back()) + 1];
    if (c != expected) {
      Fault(line_, std::string("'") + c + "' closes '" + open.text +
                       "' opened on line " + std::to_string(open.line));
    }
    // Popped after a mismatch as well, so that one wrong bracket gives one fault and its opener is
    // not reported again as never closed.
    open_.pop_back();
  }

  bool RestOfLineIsBlank(std::size_t from) const {
    for (std::size_t j = from; j < s_.size() && s_[j] != '\n'; ++j) {
      // The '\r' lets a here-string open in a script with CRLF line ends.
      if (s_[j] != ' ' && s_[j] != '\t' && s_[j] != '\r') return false;
    }
    return true;
  }

  // After "$" (or the "@" of a splat): a name, ${any text} or a one-letter
  // special variable. Emits it and says whether there was one.
  bool Variable() {
    if (Peek() == '{') {
      std::size_t end = s_.find('}', i_);
      if (end == std::string_view::npos) {
        Fault(line_, "'${' is never closed");
        i_ = s_.size();
        // True although nothing was emitted: the fault is recorded, and false would make Code add
        // a lone "$".
        return true;
      }
      Emit(Token::Kind::kVariable,
           std::string(s_.substr(i_ + 1, end - i_ - 1)));
      i_ = end + 1;
      return true;
    }
    if (Peek() == '?' || Peek() == '^' || Peek() == '$') {
      Emit(Token::Kind::kVariable, std::string(1, Peek()));
      ++i_;
      return true;
    }
    std::size_t start = i_;
    // A colon joins a scope to its name, as in "$env:HOME", only between a name and a letter. In
    // "$a::b" the second colon follows the first, so the name is "a".
    while (IsNameChar(Peek()) ||
           (Peek() == ':' &&
            std::isalpha(static_cast<unsigned char>(Peek(1))) && i_ > start)) {
      ++i_;
    }
    if (i_ == start) return false;
    Emit(Token::Kind::kVariable, std::string(s_.substr(start, i_ - start)));
    return true;
  }

  void SingleQuoted() {
    int start = line_;
    Step();
    while (i_ < s_.size()) {
      // The doubled quote must be tested first, or 'it''s' would end after "it".
      if (s_[i_] == '\'' && Peek(1) == '\'') {
        i_ += 2;
      } else if (s_[i_] == '\'') {
        ++i_;
        Emit(Token::Kind::kOther, "'...'");
        return;
      } else {
        Step();
      }
    }
    Fault(start, "string never ends");
  }

  // After the opening quote; ends after the closing one.
  void DoubleQuoted(int start) {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '`') {
        Step();
        if (i_ < s_.size()) Step();
      } else if (c == '"' && Peek(1) == '"') {
        i_ += 2;
      } else if (c == '"') {
        ++i_;
        // Comes after the tokens of the variables inside, so that in @{ "$k" = 1 } the "=" does
        // not follow k directly and k is not taken as set.
        Emit(Token::Kind::kOther, "\"...\"");
        return;
      } else if (c == '$') {
        Dollar();
      } else {
        Step();
      }
    }
    Fault(start, "string never ends");
  }

  // "$" inside an expanding string: a subexpression, a variable or a
  // literal dollar sign.
  void Dollar() {
    if (Peek(1) == '(') {
      i_ += 2;
      // Taken before the push. With two brackets open around the string, depth is 2, "$(" makes it
      // 3, and Code returns when a closing bracket brings it back to 2.
      std::size_t depth = open_.size();
      PushOpen("$(");
      Code(depth);
      return;
    }
    ++i_;
    // The result is ignored: a dollar sign with no name after it is plain text and gives no token.
    Variable();
  }

  // From "@'" or "@\"" at the end of a line to "'@" or "\"@" at the start
  // of one.
  void HereString() {
    int start = line_;
    char quote = s_[i_ + 1];
    // The newline is part of the mark, so an indented "'@" does not end the text. The cursor
    // starts before the first line's newline, which lets an empty here-string close at once.
    std::string end = std::string("\n") + quote + "@";
    i_ += 2;
    while (i_ < s_.size() && !At(end)) {
      if (quote == '"' && s_[i_] == '$') {
        Dollar();
      } else {
        Step();
      }
    }
    if (i_ >= s_.size()) {
      Fault(start, "here-string never ends");
      return;
    }
    // The newline goes through Step to be counted; the quote and "@" follow.
    Step();
    i_ += 2;
    Emit(Token::Kind::kOther, "@\"...\"@");
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::vector<Token> tokens_;
  // Innermost last. Code inside a string shares this stack with the code around it, which is why
  // Code is given a depth to stop at.
  std::vector<Open> open_;
  std::vector<std::string> faults_;
};

bool IsAssignment(const Token& token) {
  return token.kind == Token::Kind::kPunct && token.text != ",";
}

// The variables that the script sets somewhere, by lower-case name.
std::set<std::string> AssignedVariables(const std::vector<Token>& tokens) {
  std::set<std::string> assigned;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (IsAssignment(token)) {
      // $a = ..., $a, $b = ...
      for (std::size_t j = i;
           j > 0 && tokens[j - 1].kind == Token::Kind::kVariable;) {
        // Walks back from the "=": for "$a, $b = 1" it takes b, sees the comma, steps over it and
        // takes a.
        assigned.insert(Lower(tokens[j - 1].text));
        if (j < 2 || tokens[j - 2].text != ",") break;
        j -= 2;
      }
    } else if (token.kind == Token::Kind::kWord && i + 1 < tokens.size() &&
               tokens[i + 1].text == "(") {
      std::string word = Lower(token.text);
      if (word == "foreach" && i + 2 < tokens.size() &&
          tokens[i + 2].kind == Token::Kind::kVariable) {
        assigned.insert(Lower(tokens[i + 2].text));
      } else if (word == "param") {
        int depth = 0;
        for (std::size_t j = i + 1; j < tokens.size(); ++j) {
          if (tokens[j].kind == Token::Kind::kOpen) ++depth;
          if (tokens[j].kind == Token::Kind::kClose && --depth == 0) break;
          // Depth 1 is the list itself. In "param([int]$count)" the "[" raises it to 2 and the "]"
          // brings it back before $count; variables in deeper brackets are not counted.
          if (depth == 1 && tokens[j].kind == Token::Kind::kVariable) {
            assigned.insert(Lower(tokens[j].text));
          }
        }
      }
    }
  }
  return assigned;
}

}  // namespace

std::vector<std::string> PowerShellSyntaxFaults(std::string_view script) {
  Lexer lexer(script);
  lexer.Run();
  // A reference into the lexer; Fault below adds to another vector, so the loop over the tokens
  // stays valid.
  const std::vector<Token>& tokens = lexer.tokens();
  std::set<std::string> assigned = AssignedVariables(tokens);
  for (const Token& token : tokens) {
    if (token.kind == Token::Kind::kVariable) {
      std::string name = Lower(token.text);
      std::size_t colon = name.find(':');
      std::string scope =
          colon == std::string::npos ? "" : name.substr(0, colon);
      // These come from the environment, so the script need not set them.
      if (scope == "env") continue;
      if (scope == "script" || scope == "global" || scope == "local" ||
          scope == "private") {
        name = name.substr(colon + 1);
      }
      if (!assigned.contains(name) && !kAutomaticVariables.contains(name)) {
        lexer.Fault(token.line, "$" + token.text + " is read but never set");
      }
    } else if (token.kind == Token::Kind::kDashWord &&
               std::islower(static_cast<unsigned char>(token.text[0])) != 0 &&
               !IsOperator(Lower(token.text))) {
      lexer.Fault(token.line, "-" + token.text + " is no operator");
    }
  }
  // Moves the list out instead of copying it; the lexer ends here anyway.
  return std::move(lexer.faults());
}

}  // namespace varquil::testing
