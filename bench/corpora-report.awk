# The table of bench/corpora.sh from its rows (corpus, cores, tool, operation, run, wall s, cpu s, bytes): the
# median of the runs of each measurement, and VarnixCore's figures against 7z -mx5 (size) and tar | zstd (times).
function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function ratio(a, b) { return (a == "" || b == "" || b + 0 == 0) ? "-" : sprintf("%.2f×", a / b) }
{
    k = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4
    wall[k] = wall[k] " " $6
    cpu[k] = cpu[k] " " $7
    if ($8 != "-") bytes[$1 SUBSEP $3] = $8
    if (!(($1 SUBSEP $2) in seen)) { seen[$1 SUBSEP $2] = 1; order[++n] = $1 SUBSEP $2 }
    if (!(($1 SUBSEP $2 SUBSEP $3) in seenTool)) { seenTool[$1 SUBSEP $2 SUBSEP $3] = 1; tools[$1 SUBSEP $2] = tools[$1 SUBSEP $2] " " $3 }
}
END {
    name["VarnixCore"] = "**VarnixCore**"; name["before"] = "VarnixCore (before)"; name["7z"] = "7z -mx5"; name["tz"] = "tar \\| zstd -3 -T0"
    print "| corpus | cores | tool | size MB | size × 7z | create wall s | create cpu s | create wall × tz | extract wall s | extract cpu s | extract wall × tz |"
    print "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= n; i++) {
        split(order[i], cc, SUBSEP)
        c = cc[1]; cores = cc[2]
        m = split(tools[order[i]], tl, " ")
        for (t = 1; t <= m; t++) {
            tool = tl[t]
            kc = c SUBSEP cores SUBSEP tool SUBSEP "create"; kx = c SUBSEP cores SUBSEP tool SUBSEP "extract"
            cw = median(wall[kc]); cx = median(wall[kx])
            tzc = (c SUBSEP cores SUBSEP "tz" SUBSEP "create") in wall ? median(wall[c SUBSEP cores SUBSEP "tz" SUBSEP "create"]) : ""
            tzx = (c SUBSEP cores SUBSEP "tz" SUBSEP "extract") in wall ? median(wall[c SUBSEP cores SUBSEP "tz" SUBSEP "extract"]) : ""
            b = bytes[c SUBSEP tool]; b7 = bytes[c SUBSEP "7z"]
            printf "| %s | %s | %s | %.1f | %s | %.2f | %.2f | %s | %.2f | %.2f | %s |\n", c, cores == "all" ? "all" : cores, name[tool], b / 1e6, \
                tool ~ /VarnixCore|before/ ? ratio(b, b7) : "-", cw, median(cpu[kc]), tool ~ /VarnixCore|before/ ? ratio(cw, tzc) : "-", \
                cx, median(cpu[kx]), tool ~ /VarnixCore|before/ ? ratio(cx, tzx) : "-"
        }
    }
}
