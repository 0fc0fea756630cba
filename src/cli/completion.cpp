/*
 * Answers shell completion for a command line, either by printing a script for one of four shells
 * or by replying to the query such a script sends back. FindCompletionRequest classifies the raw
 * arguments, and AnswerCompletionRequest turns the resulting request into script text or, through
 * CompleteWords, into a list of flags. Both the classification and the reply rely on ScanArguments
 * to tell flags, flag values and positional arguments apart. The scripts parse the very lines
 * CompleteWords writes, candidates first and ":N" last, so a change to that format has to be made
 * on both sides, and scripts users have saved keep the old one.
 */
#include "cli/completion.h"

#include <algorithm>

#include "base/ascii.h"

namespace varquil::cli {
namespace {

// How a list of arguments reads, without judging whether it is valid:
// unknown flags are skipped as if they took no value.
struct ArgumentScan {
  // The index of the first positional argument before any "--".
  std::optional<std::size_t> first_positional;
  bool flags_ended = false;  // a "--" was seen
  // The last argument is a text flag that takes the next argument as its
  // value, and there is none.
  bool awaiting_value = false;
};

// Walks the arguments once, jumping over the value of a text flag so that it is not taken for a
// positional. With a text flag "pass", {"--pass", "x", "completion"} gives first_positional 2, not
// 1.
ArgumentScan ScanArguments(const Command& command,
                           const std::vector<std::string>& args) {
  ArgumentScan scan;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A "--" that is the value of a preceding text flag never gets here, because the index has
    // already moved past it.
    if (arg == "--") {
      scan.flags_ended = true;
      break;
    }
    // The empty string and a lone "-" count as positionals. The size test also guarantees that
    // arg[1] exists below.
    if (arg.size() < 2 || arg.front() != '-') {
      if (!scan.first_positional) scan.first_positional = i;
      continue;
    }
    bool takes_next = false;
    if (arg[1] == '-') {
      std::string_view body = arg.substr(2);
      // Without a "=", find returns npos and substr keeps the whole body. "--pass=x" looks up
      // "pass" but carries its value along, so the next argument is left alone.
      const FlagSpec* flag = command.FindLong(body.substr(0, body.find('=')));
      takes_next = flag != nullptr && flag->type == FlagType::kText &&
                   body.find('=') == std::string_view::npos;
    } else {
      // Peels boolean letters off a cluster until a text flag claims the rest. With boolean "c"
      // and text "P", "-cP" takes the next argument, while in "-cPx" the "x" is already the value.
      for (std::string_view rest = arg.substr(1); !rest.empty();) {
        std::string_view letter = rest.substr(0, 1);
        const FlagSpec* flag = command.FindShorthand(letter);
        // After an unknown letter the rest cannot be interpreted, and after "=" it is an attached
        // value; either way the next argument is not consumed.
        if (flag == nullptr || (rest.size() > 1 && rest[1] == '=')) break;
        if (flag->type == FlagType::kText) {
          takes_next = rest.size() == 1;
          break;
        }
        rest.remove_prefix(1);
      }
    }
    if (takes_next) {
      if (i + 1 < args.size()) {
        ++i;
      } else {
        scan.awaiting_value = true;
      }
    }
  }
  return scan;
}

std::optional<Shell> ShellNamed(std::string_view name) {
  if (name == "bash") return Shell::kBash;
  if (name == "zsh") return Shell::kZsh;
  if (name == "fish") return Shell::kFish;
  if (name == "powershell") return Shell::kPowerShell;
  return std::nullopt;
}

// Tabs and line feeds structure the answer, so a description containing them would split into
// false fields or candidates.
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\t'; },
      ' ');
  return line;
}

// Names shell functions after the command, keeping only characters that
// every shell accepts in a function name.
std::string FunctionName(std::string_view prefix, std::string_view name) {
  std::string function(prefix);
  for (char c : name) {
    // With the prefix "_", the name "my-tool" becomes "_my_tool".
    bool plain = IsAsciiAlphanumeric(c) || c == '_';
    function += plain ? c : '_';
  }
  return function;
}

// Fills in both markers in a single pass, so inserted text is not searched for markers again. An
// "@" that starts neither marker, as in "$@" or "@(", is copied unchanged. Both markers are six
// characters long, which is the step used below.
std::string Substitute(std::string_view script, std::string_view name,
                       std::string_view function) {
  std::string out;
  for (std::size_t i = 0; i < script.size();) {
    if (script.substr(i).starts_with("@NAME@")) {
      out += name;
      i += 6;
    } else if (script.substr(i).starts_with("@FUNC@")) {
      out += function;
      i += 6;
    } else {
      out += script[i++];
    }
  }
  return out;
}

// For "varquil --pa" the script runs "varquil __completeNoDesc --pa"; after a trailing blank it
// passes an empty last word, which tells the program that a new word begins. The directive starts
// at 1 and changes only when the last output line is ":N", so a program that fails to answer
// yields no completions.
constexpr std::string_view kBashScript = R"(# bash completion for @NAME@
#
# Load it into the current shell:
#   source <(@NAME@ completion bash)
# or for every new shell, for example:
#   @NAME@ completion bash > /etc/bash_completion.d/@NAME@

@FUNC@() {
    # Work on the line up to the cursor (COMP_POINT counts bytes), split on
    # blanks; a backslash keeps a blank inside a word, as on the command
    # line. Unlike COMP_WORDS this keeps "--pass=x" and "host:443" whole.
    local LC_ALL=C
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    IFS=$' \t\n' read -a words <<<"$line"
    local cur=""
    if [[ $line != *[[:blank:]] || $line == *\\[[:blank:]] ]]; then
        cur=${words[${#words[@]}-1]}
        words=("${words[@]:0:${#words[@]}-1}")
    fi
    local program=${words[0]}
    if [[ $program == "~/"* ]]; then
        program=$HOME/${program#"~/"}
    fi

    local -a out
    mapfile -t out < <("$program" __completeNoDesc "${words[@]:1}" "$cur" 2>/dev/null)
    local directive=1
    if (( ${#out[@]} > 0 )) && [[ ${out[${#out[@]}-1]} =~ ^:([0-9]+)$ ]]; then
        directive=${BASH_REMATCH[1]}
        out=("${out[@]:0:${#out[@]}-1}")
    fi

    COMPREPLY=()
    if (( directive & 1 )); then
        compopt +o default 2>/dev/null
        return 0
    fi
    if (( directive & 2 )); then
        compopt -o nospace 2>/dev/null
    fi
    if (( ${#out[@]} == 0 && (directive & 4) )); then
        compopt +o default 2>/dev/null
    fi
    # With no candidates, "-o default" below makes bash complete file names.
    COMPREPLY=("${out[@]}")
    return 0
}

complete -o default -F @FUNC@ @NAME@
)";

// Tab-separated lines become the "name:description" form that _describe expects, which is why
// colons in a name are escaped. The closing test covers both ways of loading: autoloaded from
// $fpath, the file's code runs as the completion function and must complete at once; sourced, it
// just registers the function.
constexpr std::string_view kZshScript = R"(#compdef @NAME@
# zsh completion for @NAME@
#
# Load it into the current shell:
#   source <(@NAME@ completion zsh)
# or save it as "_@NAME@" in a directory of $fpath.

@FUNC@() {
    local -a lines candidates
    local directive=1 line name description program=${(Q)words[1]}
    # The command word is as typed: a leading "~/" is the home directory.
    if [[ $program == '~/'* ]]; then
        program=$HOME/${program#'~/'}
    fi
    lines=("${(@f)$("$program" __complete "${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}" 2>/dev/null)}")
    if [[ ${lines[-1]} == :<-> ]]; then
        directive=${lines[-1]#:}
        lines=("${(@)lines[1,-2]}")
    fi
    (( directive & 1 )) && return 1

    for line in "${lines[@]}"; do
        [[ -z $line ]] && continue
        name=${line%%$'\t'*}
        description=
        [[ $line == *$'\t'* ]] && description=${line#*$'\t'}
        candidates+=("${name//:/\\:}${description:+:$description}")
    done

    if (( ${#candidates} )); then
        local -a nospace
        (( directive & 2 )) && nospace=(-S '')
        _describe -t values '@NAME@' candidates "${nospace[@]}"
    elif (( ! (directive & 4) )); then
        _files
    else
        return 1
    fi
}

if [[ ${funcstack[1]} == @FUNC@ ]]; then
    @FUNC@ "$@"
else
    compdef @FUNC@ @NAME@
fi
)";

// Registered with -f, so fish adds no file names by itself; they come from the "complete -C" call
// when there are no candidates and bit 4 is clear. The bits are tested by arithmetic: for
// directive 4, 4 % 2 is 0, so the script goes on, and floor(4 / 4) % 2 is 1, so file names stay
// out.
constexpr std::string_view kFishScript = R"(# fish completion for @NAME@
#
# Load it into the current shell:
#   @NAME@ completion fish | source
# or save it as ~/.config/fish/completions/@NAME@.fish

function @FUNC@
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -e tokens[1]
    # The command word is as typed: a leading "~/" is the home directory.
    if string match -q -- '~/*' $program
        set program $HOME/(string sub -s 3 -- $program)
    end
    # fish reports a command it cannot run on the terminal, whatever the
    # redirections: ask only a program that is there.
    command -q -- $program; or return
    set -l out ($program __complete $tokens "$current" 2>/dev/null)

    set -l directive 1
    if test (count $out) -gt 0; and string match -qr '^:[0-9]+$' -- $out[-1]
        set directive (string sub -s 2 -- $out[-1])
        set -e out[-1]
    end
    if test (math "$directive % 2") -eq 1
        return
    end

    if test (count $out) -gt 0
        printf '%s\n' $out
    else if test (math "floor($directive / 4) % 2") -eq 0
        # File names, as fish completes them for a command it has no
        # completions for (__fish_complete_path hands names that begin
        # with "-" to ls as options).
        complete -C "__fish_command_without_completions $current"
    end
end

complete -c @NAME@ -f -a '(@FUNC@)'
)";

// The line is cut at the cursor before splitting, so words to its right do not affect the answer.
// With just the program name typed, $rest is empty and $current stays empty, which keeps the
// program's own name from being sent as the word to complete.
constexpr std::string_view kPowerShellScript =
    R"(# powershell completion for @NAME@
#
# Load it into the current session:
#   @NAME@ completion powershell | Out-String | Invoke-Expression
# or add that line to your profile.

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    # The command line up to the cursor, split into words.
    $line = $commandAst.Extent.Text
    $offset = $cursorPosition - $commandAst.Extent.StartOffset
    if ($offset -lt $line.Length) { $line = $line.Substring(0, $offset) }
    $words = @($line -split '\s+' | Where-Object { $_ -ne '' })
    $program = $words[0]
    $rest = @($words | Select-Object -Skip 1)
    $current = ''
    if ($line -notmatch '\s$' -and $rest.Count -gt 0) {
        $current = $rest[-1]
        $rest = @($rest | Select-Object -SkipLast 1)
    }
    # Older argument passing drops empty arguments; '""' passes one.
    if ($current -eq '' -and ($PSVersionTable.PSVersion -lt [version]'7.3' -or
                              $PSNativeCommandArgumentPassing -eq 'Legacy')) {
        $current = '""'
    }

    $out = @(& $program __complete @rest $current 2>$null)
    $directive = 1
    if ($out.Count -gt 0 -and $out[-1] -match '^:(\d+)$') {
        $directive = [int]$Matches[1]
        $out = @($out | Select-Object -SkipLast 1)
    }
    if ($directive -band 1) { return }

    foreach ($entry in $out) {
        $name, $description = $entry -split "`t", 2
        if (-not $description) { $description = $name }
        [System.Management.Automation.CompletionResult]::new(
            $name, $name, 'ParameterName', $description)
    }
    # Returning nothing lets PowerShell complete file names; when the answer
    # rules them out, offer the word as typed instead.
    if ($out.Count -eq 0 -and ($directive -band 4) -and $wordToComplete -ne '') {
        [System.Management.Automation.CompletionResult]::new(
            $wordToComplete, $wordToComplete, 'ParameterValue', $wordToComplete)
    }
}
)";

}  // namespace

std::optional<CompletionRequest> FindCompletionRequest(
    const Command& command, const std::vector<std::string>& args) {
  ArgumentScan scan = ScanArguments(command, args);
  if (!scan.first_positional) return std::nullopt;
  std::size_t at = *scan.first_positional;
  const std::string& word = args[at];
  if (word == "__complete" || word == "__completeNoDesc") {
    CompletionRequest request;
    request.kind = CompletionRequest::Kind::kAnswer;
    request.descriptions = word == "__complete";
    // Copied as typed, flags and "--" included, because CompleteWords scans these words itself.
    // The list is empty when the request word comes last.
    request.words.assign(args.begin() + at + 1, args.end());
    return request;
  }
  // The shell name must be the very next argument. "completion" alone, or before any other word,
  // is no request and remains an ordinary positional.
  if (word == "completion" && at + 1 < args.size()) {
    if (std::optional<Shell> shell = ShellNamed(args[at + 1])) {
      CompletionRequest request;
      request.kind = CompletionRequest::Kind::kScript;
      request.shell = *shell;
      return request;
    }
  }
  return std::nullopt;
}

std::string CompletionScript(const Command& command, Shell shell) {
  std::string_view name = command.Name();
  switch (shell) {
    case Shell::kBash:
      return Substitute(kBashScript, name, FunctionName("_", name));
    case Shell::kZsh:
      // For a name such as "varquil" this gives "_varquil", the same as the file name the script
      // suggests; the script compares that name with funcstack[1] when autoloaded.
      return Substitute(kZshScript, name, FunctionName("_", name));
    case Shell::kFish:
      return Substitute(kFishScript, name,
                        FunctionName("__", name) + "_complete");
    case Shell::kPowerShell:
      return Substitute(kPowerShellScript, name, FunctionName("_", name));
  }
  return {};
}

// Treats the last word as the one being typed and the earlier ones as context. With text flag
// "pass" and boolean flag "path", {"--pa"} yields "--pass", "--path" and then ":4".
std::string CompleteWords(const Command& command,
                          const std::vector<std::string>& words,
                          bool descriptions) {
  // No words at all is handled like one empty word. The test in the next statement is needed
  // because end() - 1 is invalid on an empty vector.
  std::string to_complete = words.empty() ? std::string() : words.back();
  std::vector<std::string> before(
      words.begin(), words.empty() ? words.end() : words.end() - 1);
  ArgumentScan scan = ScanArguments(command, before);
  if (scan.awaiting_value) {
    // A password: nothing to offer, and no file names either.
    return ":" + std::to_string(kCompleteNoFiles) + "\n";
  }
  // Flags are offered only once a hyphen has been typed and no "--" came before. Otherwise
  // directive 0 with no candidates hands over to the shell's file names.
  if (scan.flags_ended || !to_complete.starts_with('-')) {
    return ":0\n";
  }

  // Sorts pointers, leaving the caller's flag table in its own order. They point into
  // command.flags, which stays unchanged during the call.
  std::vector<const FlagSpec*> sorted;
  for (const FlagSpec& flag : command.flags) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return a->long_name < b->long_name;
  });
  std::string answer;
  auto offer = [&](const std::string& candidate, const FlagSpec& flag) {
    answer += candidate;
    if (descriptions) answer += "\t" + OneLine(flag.usage);
    answer += '\n';
  };
  // A lone "-" could start either form, so each flag offers its shorthand, if it has one, followed
  // by its long name.
  bool single_hyphen = to_complete == "-";
  for (const FlagSpec* flag : sorted) {
    std::string long_form = "--" + flag->long_name;
    std::string short_form =
        flag->shorthand != '\0' ? std::string("-") + flag->shorthand : "";
    if (single_hyphen && !short_form.empty()) {
      offer(short_form, *flag);
    }
    // "--" is a prefix of every long form and so lists them all. A cluster such as "-cP" equals no
    // single shorthand and gets no candidates.
    if (long_form.starts_with(to_complete) &&
        to_complete.find('=') == std::string::npos) {
      offer(long_form, *flag);
    } else if (!single_hyphen && !short_form.empty() &&
               to_complete == short_form) {
      // A complete shorthand: offering it lets the shell move on.
      offer(short_form, *flag);
    }
  }
  // Ends with directive 4 even when nothing matched, so a mistyped flag does not bring up file
  // names.
  return answer + ":" + std::to_string(kCompleteNoFiles) + "\n";
}

std::string AnswerCompletionRequest(const Command& command,
                                    const CompletionRequest& request) {
  if (request.kind == CompletionRequest::Kind::kScript) {
    return CompletionScript(command, request.shell);
  }
  return CompleteWords(command, request.words, request.descriptions);
}

}  // namespace varquil::cli
