# Turns the benchmark's tab-separated results into Markdown. Called by run.sh with -F'\t' and
#   -v part=table  the results table with VarnixCore's ratios to every peer (results.tsv)
#   -v part=goals  the engine's speed goals, measured against the same rows (results.tsv)
#   -v part=scale  rename and insert on a small and the large archive (scale.tsv)
# results.tsv columns: operation, tool, wall seconds, bytes, peak KiB, status ("-" where not measured).

function num(x) { return x != "-" && x != "" }
function fmt(x, f) { return num(x) ? sprintf(f, x) : "-" }
function ratio(a, b) {
    if (!num(a) || !num(b)) return "-"
    if (b + 0 == 0) return a + 0 == 0 ? "1.00" : "-"
    return sprintf(a / b >= 10 ? "%.1f" : "%.2f", a / b)
}
function mark(ok) { return ok ? "met" : "**missed**" }

NR == 1 { next }

part == "table" || part == "goals" {
    op = $1; tool = $2
    key = op SUBSEP tool
    wall[key] = $3; bytes[key] = $4; peak[key] = $5; status[key] = $6
    if (!(op in seenOp)) { seenOp[op] = 1; ops[++nops] = op }
    if (!(key in seenKey)) { seenKey[key] = 1; n = ++ntools[op]; tools[op, n] = tool }
}

part == "scale" {
    w[$1, $2] = $3
}

END {
    V = "VarnixCore"
    if (part == "table") {
        print "| operation | tool | wall s | size MB | peak MiB | VarnixCore speed-up (peer s ÷ VarnixCore s) | VarnixCore size (÷ peer size) | status |"
        print "|---|---|---:|---:|---:|---:|---:|---|"
        for (i = 1; i <= nops; i++) {
            op = ops[i]
            if (op ~ /\(/) continue # the size-scaling rows have their own table
            vk = op SUBSEP V
            for (j = 1; j <= ntools[op]; j++) {
                t = tools[op, j]; k = op SUBSEP t
                sp = "-"; sz = "-"
                if (t != V) { sp = ratio(wall[k], wall[vk]); sz = ratio(bytes[vk], bytes[k]) }
                if (sp != "-") sp = sp "×"
                if (sz != "-") sz = sz "×"
                label = t; gsub(/\|/, "\\|", label)
                printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", op, (t == V ? "**" t "**" : label), fmt(wall[k], "%.2f"),
                    (num(bytes[k]) ? sprintf("%.1f", bytes[k] / 1e6) : "-"),
                    (num(peak[k]) ? sprintf("%.0f", peak[k] / 1024) : "-"), sp, sz, status[k]
            }
        }
    }
    if (part == "goals") {
        print "| goal (design) | target | measured | result |"
        print "|---|---|---:|---|"
        c = "create"; x = "extract all"
        g("create vs `7z -mx5`: speed", "≥ 20× faster", wall[c, "7z -mx5"], wall[c, V], 20, "speed")
        if (num(bytes[c, V]) && num(bytes[c, "7z -mx5"])) {
            r = bytes[c, V] / bytes[c, "7z -mx5"]
            printf "| create vs `7z -mx5`: output size | ≤ 1.15× its size | %.2f× | %s |\n", r, mark(r <= 1.15)
        }
        g("create vs `tar \\| zstd -3 -T0`: wall", "≤ 1.2× its time", wall[c, V], wall[c, "tar | zstd -3"], 1.2, "slow")
        g("extract vs `7z x` (-mx5 archive)", "≥ 3× faster", wall[x, "7z -mx5"], wall[x, V], 3, "speed")
        g("extract vs `zstd -d \\| tar -x`", "≤ 1.2× its time", wall[x, V], wall[x, "tar | zstd -3"], 1.2, "slow")
        for (i = 1; i <= nops; i++)
            if (ops[i] ~ /^delete/)
                g(ops[i] " vs `7z d` (-mx5 archive)", "≥ 10× faster", wall[ops[i], "7z -mx5"], wall[ops[i], V], 10, "speed")
        maxPeak = -1; who = ""
        for (k in peak) {
            split(k, kk, SUBSEP)
            if (kk[2] == V && num(peak[k]) && peak[k] + 0 > maxPeak) { maxPeak = peak[k] + 0; who = kk[1] }
        }
        if (maxPeak >= 0)
            printf "| VarnixCore peak memory (largest: %s) | ≤ 300 MiB | %.0f MiB | %s |\n", who, maxPeak / 1024, mark(maxPeak <= 300 * 1024)
        print ""
        print "Rename and small inserts against the archive's size: see the next table."
    }
    if (part == "scale") {
        print "VarnixCore on a ~1 MiB archive and on the large one (median of at least 3 runs). \"open\" lists the root"
        print "level: process start, library load, key derivation and catalog reading, the cost every call pays. The goal"
        print "is the large archive within 2× of the small one, key derivation aside: the last ratio subtracts the"
        print "small archive's open time from both."
        print ""
        print "| operation | ~1 MiB archive s | large archive s | large ÷ small | net of open | goal ≤ 2× |"
        print "|---|---:|---:|---:|---:|---|"
        k = w["small", "open"]
        split("open rename insert", names, " ")
        for (i = 1; i <= 3; i++) {
            o = names[i]; s = w["small", o]; l = w["large", o]
            net = "-"; verdict = "-"
            if (num(s) && num(l)) {
                if (o != "open" && num(k)) {
                    d = s - k; if (d < 0.01) d = 0.01
                    e = l - k; if (e < 0) e = 0
                    net = sprintf("%.2f×", e / d); verdict = mark(e / d <= 2 || l - s <= 0.02)
                }
            }
            printf "| %s | %s | %s | %s | %s | %s |\n", o, fmt(s, "%.2f"), fmt(l, "%.2f"),
                (ratio(l, s) == "-" ? "-" : ratio(l, s) "×"), net, verdict
        }
    }
}

# One goal row. kind "speed": a / b >= target (peer time over VarnixCore time); kind "slow": a / b <= target.
function g(label, target, a, b, limit, kind,    r) {
    if (!num(a) || !num(b) || b + 0 == 0) { printf "| %s | %s | - | not measured |\n", label, target; return }
    r = a / b
    printf "| %s | %s | %.2f× | %s |\n", label, target, r, mark(kind == "speed" ? r >= limit : r <= limit)
}
