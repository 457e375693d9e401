#!/bin/sh
# Stands in for the AI engine's completion program: what it does is chosen by a word in the
# prompt file given after -f.
prompt=""
while [ $# -gt 0 ]; do
    if [ "$1" = "-f" ]; then prompt="$2"; shift; fi
    shift
done
case "$(cat "$prompt")" in
    *SLEEP*) sleep 30 ;;
    *BIG*) head -c 65537 /dev/zero | tr '\0' a ;;
    *EXACT*) head -c 65536 /dev/zero | tr '\0' a ;;
    *FAIL*) echo "partial"; exit 3 ;;
    # Answers and exits, leaving a process of its group that holds the output open.
    *LINGER*) (sleep 30) & printf 'minimap [end of text]\n' ;;
    *THINK*) printf '\033[32m<think>\nhmm\n</think>\n\n답변입니다 [end of text]\n' ;;
    *) printf 'minimap [end of text]\n' ;;
esac
