// kxbench-report [--strict] TARGETS RESULT.json...: one table of the benchmark pairs
// "<name>/ours" and "<name>/baseline" found in Google Benchmark JSON results, with the
// ratio ours/baseline of their real times and the target from TARGETS (bench/targets.txt).
// Single benchmarks named in TARGETS are listed with their time only. With --strict the
// exit code is 1 when a ratio misses its target or a listed benchmark did not run.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <cstdio>

namespace {

// Joins a list of target ratios with measured results and prints one row per benchmark.
// readResults reduces each result file to Times entries keyed by the name before "/ours" or
// "/baseline", and main looks those up for each target. Times are held in milliseconds, with -1
// for "not measured", and a request rate is converted to the time of one request so that a lower
// ratio is better in both cases. Files are read in argument order, so a later one overwrites
// values for the same name.
struct Target {
    QString name;
    double dMax = -1;  // below 0: no target
    QString program;
    QString what;
};

// Values below 0 mean absent; 0 counts as measured.
struct Times {
    double dOurs = -1;
    double dBaseline = -1;
    double dSingle = -1;
    bool bRate = false;   // times stand for requests per second
};

// 2500 us becomes 2.5. Any unit not tested here is taken as milliseconds.
double toMs(double dTime, const QString& unit)
{
    if (unit == QLatin1String("ns"))
        return dTime / 1e6;
    if (unit == QLatin1String("us"))
        return dTime / 1e3;
    if (unit == QLatin1String("s"))
        return dTime * 1e3;
    return dTime;
}

// Picks a readable unit: 0.25 gives "250.0 us", 42.5 gives "42.50 ms" and 12000 gives "12.00 s".
// As a rate, 0.5 ms per request gives "2000 r/s".
QString shown(double dMs, bool bRate = false)
{
    if (dMs < 0)
        return QStringLiteral("-");
    if (bRate)
        return QString::number(1000.0 / dMs, 'f', 0) + QStringLiteral(" r/s");
    if (dMs < 1)
        return QString::number(dMs * 1000, 'f', 1) + QStringLiteral(" us");
    if (dMs < 10000)
        return QString::number(dMs, 'f', dMs < 100 ? 2 : 1) + QStringLiteral(" ms");
    return QString::number(dMs / 1000, 'f', 2) + QStringLiteral(" s");
}

// A line holds name, maximum ratio, program and free text, separated by spaces. A file that cannot
// be opened gives an empty list, just like one without entries.
QList<Target> readTargets(const QString& sPath)
{
    QList<Target> targets;
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return targets;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines without the first three fields are skipped silently.
        if (parts.size() < 3)
            continue;
        Target t;
        t.name = parts[0];
        bool bOk = false;
        const double dMax = parts[1].toDouble(&bOk);
        // Text that is not a number, such as "-", lists the benchmark without a target.
        t.dMax = bOk ? dMax : -1;
        t.program = parts[2];
        // Runs of spaces in the description shrink to one, because the split dropped the empty
        // parts.
        t.what = parts.mid(3).join(QLatin1Char(' '));
        targets << t;
    }
    return targets;
}

// Median aggregates win over single iterations when a program ran repetitions.
void readResults(const QString& sPath, QMap<QString, Times>& times)
{
    // A file that cannot be opened or parsed adds nothing, so its benchmarks show up as NOT RUN
    // unless another file has them.
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Starts empty for each file, so a median outranks single iterations only within its own file.
    QMap<QString, bool> fromMedian;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("benchmarks")).toArray()) {
        const QJsonObject b = v.toObject();
        const bool bMedian = b.value(QLatin1String("aggregate_name")).toString() == QLatin1String("median");
        // Drops the other aggregates, such as mean and standard deviation.
        if (b.value(QLatin1String("run_type")).toString() == QLatin1String("aggregate") && !bMedian)
            continue;
        // A failed benchmark leaves no time and is treated as not run.
        if (b.contains(QLatin1String("error_occurred")) && b.value(QLatin1String("error_occurred")).toBool())
            continue;
        // run_name has no "_median" suffix, so a median and its iterations share one key.
        QString name = b.value(QLatin1String("run_name")).toString();
        if (name.isEmpty())
            name = b.value(QLatin1String("name")).toString();
        if (fromMedian.value(name) && !bMedian)
            continue;
        fromMedian[name] = bMedian;
        // A throughput counter stands for the time of one request (the best rate a program saw).
        const double dRate = b.value(QLatin1String("req_per_s")).toDouble();
        // 2000 requests per second become 0.5 ms. Against a baseline of 4000, or 0.25 ms, the
        // ratio is 2.00, so half the throughput reads as twice the time.
        const double dMs = dRate > 0 ? 1000.0 / dRate
                                     : toMs(b.value(QLatin1String("real_time")).toDouble(), b.value(QLatin1String("time_unit")).toString());
        // "<pair>/ours/min_time:1.000/0": the parts after the role are run settings and arguments.
        const QStringList parts = name.split(QLatin1Char('/'));
        times[parts.first()].bRate = dRate > 0;
        const int nOurs = parts.indexOf(QStringLiteral("ours"));
        const int nBase = parts.indexOf(QStringLiteral("baseline"));
        // "treeFill10k/ours/min_time:1.000" is stored under "treeFill10k". The role must not be
        // the first part, as the pair would then have no name.
        if (nOurs > 0)
            times[parts.mid(0, nOurs).join(QLatin1Char('/'))].dOurs = dMs;
        else if (nBase > 0)
            times[parts.mid(0, nBase).join(QLatin1Char('/'))].dBaseline = dMs;
        else
            times[parts.first()].dSingle = dMs;
    }
}

} // namespace

// Returns 2 for wrong usage, 1 for misses under --strict, and 0 otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removed wherever it stands, so the remaining arguments are the targets file followed by the
    // results.
    const bool bStrict = args.removeAll(QStringLiteral("--strict")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kxbench-report [--strict] TARGETS RESULT.json...\n");
        return 2;
    }
    const QList<Target> targets = readTargets(args.takeFirst());
    QMap<QString, Times> times;
    for (const QString& sPath : args)
        readResults(sPath, times);

    std::printf("%-28s %11s %11s %7s %7s  %-6s %s\n", "name", "ours", "baseline", "ratio", "target", "", "what");
    int nMissed = 0;
    QStringList listed;
    for (const Target& t : targets) {
        listed << t.name;
        // value() does not insert, so names that never ran stay out of the map walked below.
        const Times tm = times.value(t.name);
        QString verdict;
        QString ratio = QStringLiteral("-");
        // Requiring a baseline above 0 also rules out a division by zero. With 3 ms against 2 ms
        // the ratio is 1.50, which passes a target of 1.6 and misses one of 1.4.
        if (tm.dOurs >= 0 && tm.dBaseline > 0) {
            const double dRatio = tm.dOurs / tm.dBaseline;
            ratio = QString::number(dRatio, 'f', 2);
            if (t.dMax >= 0)
                verdict = dRatio <= t.dMax ? QStringLiteral("ok") : QStringLiteral("MISSED");
        } else if (tm.dSingle < 0 && tm.dOurs < 0) {
            verdict = QStringLiteral("NOT RUN");
        }
        // A benchmark that did not run counts only if it has a target.
        if (verdict == QLatin1String("MISSED") || (verdict == QLatin1String("NOT RUN") && t.dMax >= 0))
            ++nMissed;
        const QString ours = shown(tm.dSingle >= 0 ? tm.dSingle : tm.dOurs, tm.bRate);
        const QString target = t.dMax >= 0 ? QStringLiteral("<= ") + QString::number(t.dMax, 'g', 3) : QStringLiteral("-");
        std::printf("%-28s %11s %11s %7s %7s  %-6s %s\n", qPrintable(t.name), qPrintable(ours),
                    qPrintable(shown(tm.dBaseline, tm.bRate)), qPrintable(ratio), qPrintable(target), qPrintable(verdict),
                    qPrintable(t.what));
    }
    for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
        // Only complete pairs are added here; unlisted single benchmarks and half pairs are left
        // out.
        if (listed.contains(it.key()) || it.value().dOurs < 0 || it.value().dBaseline <= 0)
            continue;
        std::printf("%-28s %11s %11s %7.2f %7s  %-6s %s\n", qPrintable(it.key()), qPrintable(shown(it.value().dOurs)),
                    qPrintable(shown(it.value().dBaseline)), it.value().dOurs / it.value().dBaseline, "-", "",
                    "(not in targets.txt)");
    }
    std::printf("%d target(s) missed or not run\n", nMissed);
    return bStrict && nMissed > 0 ? 1 : 0;
}
