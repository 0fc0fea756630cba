# Completes a command line in fish, with the completion script loaded the
# way a user loads it.
#
# Usage: fish --no-config complete.fish source|autoload SCRIPT LINE
#   source    the script is sourced
#   autoload  the script's directory is put in $fish_complete_path, where
#             fish finds it by the command's name, as an installed script is
#
# Prints what fish offers for LINE with the cursor at its end: one candidate
# a line, followed by a TAB and its description where it has one.

set -l mode $argv[1]
set -l script $argv[2]
set -l line $argv[3]
switch $mode
    case source
        source $script; or exit 3
    case autoload
        set -p fish_complete_path (path dirname -- (path resolve -- $script))
    case '*'
        echo "unknown mode $mode" >&2
        exit 2
end
complete -C "$line"
