#!/usr/bin/env bash
# The recipes of docs/many-machines.md run as written, in a folder of their own standing
# for /archive, with 4 shares for the 100 or 40 they name: GNU Parallel on this machine,
# and the Slurm scripts with the variables Slurm sets for --array=1-4 and for a task run
# again alone (sbatch --array=3, an array of one task); sbatch itself is a stand-in that
# runs each array task in turn. Every merge gives what one run over the list gives.
#   recipes.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
bin=$2/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export PATH="$work/bin:$bin:$PATH"

# The code block that follows "<!-- recipe: NAME -->", its folder and share count set
# for this test.
recipe() {
    awk -v name="$1" '
        $0 == "<!-- recipe: " name " -->" { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$source_dir/docs/many-machines.md" \
        | sed -e "s|/archive|$work/archive|g" -e 's/\b100\b/4/g' -e 's/^N=40$/N=4/'
}

mkdir -p "$work/archive/collection/2024 trip" "$work/archive/collection/scans" "$work/bin"
cp "$source_dir"/assets/Samples/* "$work/archive/collection/"
cp "$source_dir"/tests/data/* "$work/archive/collection/2024 trip/"
for i in 1 2 3 4 5 6; do
    cp "$source_dir/tests/data/lens.jpg" "$work/archive/collection/scans/scan $i.jpg"
done
cp "$source_dir/tests/data/nolens.jpg" "$work/archive/collection/scans/$(printf 'caf\xe9\nline').jpg"
find "$work/archive/collection" -type f -exec cat {} + >/dev/null
cd "$work/archive"
corvane-extract --format csv --output single collection >/dev/null || fail "the single run failed"

# GNU Parallel on this machine, as written.
recipe parallel-local | bash >/dev/null || fail "the GNU Parallel recipe failed"
corvane-extract --format csv --output result-columns-csv --merge shares/extraction.*-of-4.jsonl >/dev/null
diff single/extraction.csv result-columns-csv/extraction.csv || fail "the GNU Parallel recipe's merge differs"
rm -rf shares result list

# Slurm: sbatch runs an array's tasks one after the other with the variables Slurm sets.
recipe shares.sbatch > shares.sbatch
recipe merge.sbatch > merge.sbatch
cat > "$work/bin/sbatch" <<'SBATCH'
#!/usr/bin/env bash
# A stand-in for sbatch: --array=A-B or --array=K from the command line or the script.
array="" script=""
for arg in "$@"; do
    case $arg in
        --array=*) array=${arg#--array=} ;;
        --parsable|--dependency=*) ;;
        *) script=$arg ;;
    esac
done
[ -n "$array" ] || array=$(sed -n 's/^#SBATCH --array=//p' "$script")
if [ -z "$array" ]; then
    bash "$script" >/dev/null || true
else
    first=${array%-*} last=${array#*-}
    for ((k = first; k <= last; k++)); do
        SLURM_ARRAY_TASK_ID=$k SLURM_ARRAY_TASK_COUNT=$((last - first + 1)) SLURM_ARRAY_TASK_MIN=$first \
            SLURM_ARRAY_TASK_MAX=$last SLURM_CPUS_PER_TASK=2 bash "$script" >/dev/null || true
    done
fi
echo 4711
SBATCH
chmod +x "$work/bin/sbatch"
recipe submit | bash || fail "the Slurm submission failed"
diff single/extraction.csv result/extraction.csv || fail "the Slurm recipe's merge differs"
# A share lost, run again alone as the recipe says: then the merge again.
rm -rf result shares/extraction.3-of-4.jsonl
bash merge.sbatch >/dev/null 2>&1 && fail "a merge with a share missing wrote something"
sbatch --array=3 shares.sbatch >/dev/null
[ -f shares/extraction.3-of-4.jsonl ] || fail "the task run again did not write share 3"
sbatch merge.sbatch >/dev/null
diff single/extraction.csv result/extraction.csv || fail "the merge after a task run again differs"
echo "recipes: GNU Parallel and Slurm, as written, give what one run gives"
