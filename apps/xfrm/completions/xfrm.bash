# bash completion for xfrm(1): subcommands, options, their values and file names.
_xfrm() {
    local cur prev words cword
    _init_completion || return

    local commands="run check convert"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            run|check|convert) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        -u|--units) COMPREPLY=($(compgen -W "degrees radians grad" -- "$cur")); return ;;
        -F|--delimiter) COMPREPLY=($(compgen -W ", ';' tab '|' space" -- "$cur")); return ;;
        --encoding) COMPREPLY=($(compgen -W "utf8 latin1" -- "$cur")); return ;;
        --to) COMPREPLY=($(compgen -W "csv tsv json markdown" -- "$cur")); return ;;
        -d|--data) _filedir '@(csv|tsv|txt)'; return ;;
        -o|--output) _filedir; return ;;
        -e|--execute|--title|--columns|--rows) return ;;
    esac

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options="--help -e --execute"
        case $command in
            run) options+=" -d --data -o --output --no-header -u --units --columns --rows --watch
                 -F --delimiter --decimal-comma --keep-blanks --quoted-text --encoding --title
                 --to -v --verbose" ;;
            convert) options="--help -u --units" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        run|check) _filedir '@(xfm|txt)' ;;
        convert) _filedir ;;
    esac
} && complete -F _xfrm xfrm
