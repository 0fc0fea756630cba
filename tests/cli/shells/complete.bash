# Completes a command line in bash, with the completion script sourced.
#
# Usage: bash --norc --noprofile complete.bash SCRIPT LINE
#
# Does what bash does when TAB is pressed with the cursor at the end of
# LINE: looks up the completion registered for the command word (its full
# text, then the part after the last "/"), sets COMP_LINE, COMP_POINT,
# COMP_WORDS and COMP_CWORD, and calls the registered function with the
# command, the word being completed and the word before it. Words are split
# on blanks only (bash also splits at the characters of COMP_WORDBREAKS).
# Prints the candidates left in COMPREPLY, one a line; when there are none
# and the completion asks bash to fall back to file names ("-o default", not
# switched off with compopt), prints the file names that bash would offer.

script=$1
line=$2
source "$script" || exit 3

read -r -a COMP_WORDS <<<"$line"
[[ -z $line || $line == *[[:blank:]] ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMP_TYPE=9
COMP_KEY=9
command_word=${COMP_WORDS[0]}
registered=$(complete -p -- "$command_word" 2>/dev/null) ||
  registered=$(complete -p -- "${command_word##*/}" 2>/dev/null) || {
  echo "no completion is registered for $command_word" >&2
  exit 4
}
read -r -a registered_words <<<"$registered"
function= default_files=0
for ((i = 0; i < ${#registered_words[@]}; i++)); do
  case ${registered_words[i]} in
    -F) function=${registered_words[++i]} ;;
    -o) [[ ${registered_words[++i]} == default ]] && default_files=1 ;;
  esac
done
[[ -n $function ]] || {
  echo "the completion of $command_word names no function: $registered" >&2
  exit 4
}

# The builtin works only while bash itself is completing: keep what the
# function asks of it.
compopt() {
  while (($#)); do
    case $1 in
      -o) [[ $2 == default ]] && default_files=1 ;;
      +o) [[ $2 == default ]] && default_files=0 ;;
    esac
    shift
  done
}

cur=${COMP_WORDS[COMP_CWORD]}
prev=
((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
COMPREPLY=()
"$function" "$command_word" "$cur" "$prev"
if ((${#COMPREPLY[@]})); then
  printf '%s\n' "${COMPREPLY[@]}"
elif ((default_files)); then
  compgen -f -- "$cur"
fi
exit 0
