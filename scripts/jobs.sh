# The number of parallel compile jobs of a build, from the cores and the memory
# available: jobs = min(cores, floor(available memory / memory of one job)), at
# least 1. Sourced by the scripts that build:
#
#   source scripts/jobs.sh
#   jobs="$(build_jobs 1200 "bounds-checked test build")"
#
# The available memory is MemAvailable of /proc/meminfo, or less when the
# process's control group has a memory limit (what is left under the limit).
# TARVIK_MEMORY_MB (megabytes) takes the place of the measured figure, for a
# machine whose memory other work will take while the build runs.

# Memory available to this process in MB, and where the figure comes from
# (second word): "TARVIK_MEMORY_MB", "MemAvailable" or "cgroup".
available_memory_mb() {
    if [ -n "${TARVIK_MEMORY_MB:-}" ]; then
        if ! [[ "$TARVIK_MEMORY_MB" =~ ^[0-9]+$ ]] || [ "$TARVIK_MEMORY_MB" -eq 0 ]; then
            echo "TARVIK_MEMORY_MB='$TARVIK_MEMORY_MB' is not a positive number of megabytes" >&2
            return 1
        fi
        echo "$TARVIK_MEMORY_MB TARVIK_MEMORY_MB"
        return 0
    fi
    local kb mb source="MemAvailable"
    kb="$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)"
    if ! [[ "$kb" =~ ^[0-9]+$ ]]; then
        echo "no MemAvailable in /proc/meminfo; set TARVIK_MEMORY_MB" >&2
        return 1
    fi
    mb=$((kb / 1024))
    # The limit of the control group, less what its processes hold; page
    # cache that can be dropped (inactive files) does not count as held.
    local limit="" usage="" stat="" inactive=0
    if [ -r /sys/fs/cgroup/memory.max ]; then
        limit="$(cat /sys/fs/cgroup/memory.max)"
        usage="$(cat /sys/fs/cgroup/memory.current 2>/dev/null || true)"
        stat=/sys/fs/cgroup/memory.stat
        inactive="$(awk '$1 == "inactive_file" { print $2 }' "$stat" 2>/dev/null || true)"
    elif [ -r /sys/fs/cgroup/memory/memory.limit_in_bytes ]; then
        limit="$(cat /sys/fs/cgroup/memory/memory.limit_in_bytes)"
        usage="$(cat /sys/fs/cgroup/memory/memory.usage_in_bytes 2>/dev/null || true)"
        stat=/sys/fs/cgroup/memory/memory.stat
        inactive="$(awk '$1 == "total_inactive_file" { print $2 }' "$stat" 2>/dev/null || true)"
    fi
    if [[ "$limit" =~ ^[0-9]+$ ]] && [[ "$usage" =~ ^[0-9]+$ ]]; then
        [[ "$inactive" =~ ^[0-9]+$ ]] || inactive=0
        local held=$((usage > inactive ? usage - inactive : 0))
        local left=$((limit > held ? (limit - held) / 1048576 : 0))
        if [ "$left" -lt "$mb" ]; then
            mb="$left"
            source="cgroup"
        fi
    fi
    echo "$mb $source"
}

# Prints the number of parallel jobs for a build whose compilations take up to
# per_job_mb each; the reason goes to standard error.
#   build_jobs <per_job_mb> <name of the build>
build_jobs() {
    local per_job_mb="$1" what="$2"
    local cores memory mb source jobs
    cores="$(nproc)"
    memory="$(available_memory_mb)" || return 1
    read -r mb source <<< "$memory"
    jobs=$((mb / per_job_mb))
    [ "$jobs" -le "$cores" ] || jobs="$cores"
    [ "$jobs" -ge 1 ] || jobs=1
    case "$source" in
        TARVIK_MEMORY_MB) source="set by TARVIK_MEMORY_MB" ;;
        MemAvailable) source="MemAvailable of /proc/meminfo" ;;
        cgroup) source="left under the memory limit of the control group" ;;
    esac
    echo "$what: -j $jobs ($cores cores; $mb MB memory available, $source; $per_job_mb MB a job)" >&2
    echo "$jobs"
}
