# Completes a command line in a real interactive zsh, with the completion
# system loaded by compinit and the completion script loaded the way a user
# loads it.
#
# Usage: zsh -f complete.zsh source|fpath SCRIPT LINE
#   source  the script is sourced after compinit
#   fpath   the script's directory is put in $fpath before compinit, which
#           autoloads it by its "#compdef" line, as an installed script is
#
# The zsh that completes runs on a pseudo-terminal (zsh/zpty): LINE and a
# TAB are typed into it, and every match that the completion adds is printed
# on standard output, one a line, followed by a TAB and the text zsh shows
# beside the match when that text is more than the match itself. What that
# zsh writes on its standard error goes to this script's. It leaves after
# the first completion; the caller bounds the time.

if [[ $1 == --inside ]]; then
  # Sourced by the zsh on the pseudo-terminal: $2 mode, $3 script, $4 the
  # file that collects the matches, $5 the one that collects the errors.
  # The line editor draws on the terminal, not on standard error.
  exec 2>>$5
  PS1='' RPS1=''
  if [[ $2 == fpath ]]; then
    fpath=(${3:h} $fpath)
    autoload -Uz compinit && compinit -u -D
  else
    autoload -Uz compinit && compinit -u -D
    source $3
  fi
  bindkey '^I' complete-word
  zstyle ':completion:*' insert-tab false
  typeset -g complete_out=$4
  comppostfuncs=(exit)
  # Every call that adds matches also reports them. Calls that only
  # compute (-O, -A, -D) are passed through.
  compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
      builtin compadd "$@"
      return
    fi
    local -a hits shown
    builtin compadd -O hits "$@"
    local display=${@[${@[(i)-d]}+1]}
    (( ${@[(I)-d]} )) && shown=("${(@P)display}")
    local i
    for (( i = 1; i <= $#hits; i++ )); do
      if [[ -n $shown[i] && $shown[i] != $hits[i] ]]; then
        print -r -- "$hits[i]"$'\t'"$shown[i]"
      else
        print -r -- "$hits[i]"
      fi
    done >>$complete_out
    builtin compadd "$@"
  }
  print -r -- "$complete_out READY"
  return
fi

zmodload zsh/zpty || exit 3
mode=$1 script=${2:a} line=$3
out=$(mktemp) err=$(mktemp) || exit 3
zpty inside zsh -f -i || { print -u2 "no pseudo-terminal for zsh"; exit 3 }
# Set here, not before: the process that zpty forks would run it too.
trap 'rm -f $out $err' EXIT
zpty -w inside "source ${(q)0:a} --inside $mode ${(q)script} ${(q)out} ${(q)err}"
# Type only once the shell is set up: typeahead sent while it starts
# would be lost.
ready=0
while zpty -r inside got; do
  if [[ $got == "$out READY"* ]]; then
    ready=1
    break
  fi
done
if (( ! ready )); then
  print -u2 "the zsh on the pseudo-terminal ended before it was set up"
  cat $err >&2
  exit 3
fi
zpty -w -n inside "$line"$'\t'
while zpty -r inside got; do :; done
zpty -d inside
cat $err >&2
cat $out
