// The library's subsystems include only what lies below them. The sources are read as
// text: every quoted include is resolved the way the compiler resolves it (the
// including file's own folder first, then the folder named in the include or the one
// folder holding that file name) and checked against the layer order
//   host <- common <- store <- service <- tree, views <- frame.
// "common" holds what several subsystems share (export macro, usage-event catalogue,
// custom menu entry, drag formats); those headers count as common wherever they sit.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Each layer and the layers it may include (itself always).
struct Layer
{
    const char* name;
    const char* mayInclude;
};
const Layer kLayers[] = {
    {"host", ""},
    {"common", "host"},
    {"store", "host common"},
    {"service", "store host common"},
    {"tree", "service store host common"},
    {"views", "service store host common"},
    {"frame", "tree views service store host common"},
};

const char* const kSharedHeaders[] = {"kxnotecore_global.h", "kxnoteeventcatalogue.h", "kxcustomaction.h",
                                      "kxnotedragformats.h"};

// The one crossing between the two middle siblings left: the My Notes and Shared To Me
// views open the folder picker of the tree.
struct Crossing
{
    const char* from;
    const char* header;
};
const Crossing kKnownCrossings[] = {{"views", "kxnotefiledialog.h"}};

bool isKnownCrossing(const QString& sFrom, const QString& sHeader)
{
    for (const Crossing& c : kKnownCrossings) {
        if (sFrom == QLatin1String(c.from) && sHeader == QLatin1String(c.header))
            return true;
    }
    return false;
}

bool isLayer(const QString& sName)
{
    for (const Layer& layer : kLayers) {
        if (sName == QLatin1String(layer.name))
            return true;
    }
    return false;
}

QStringList allowedBelow(const QString& sLayer)
{
    for (const Layer& layer : kLayers) {
        if (sLayer == QLatin1String(layer.name))
            return QString::fromLatin1(layer.mayInclude).split(QLatin1Char(' '), Qt::SkipEmptyParts) << sLayer;
    }
    return {};
}

// One source file: its layer folder, its name and its text.
struct Source
{
    QString folder;
    QString name;
    QByteArray text;
};

// Reads the library's sources below sRoot, one folder per layer.
QList<Source> readSources(const QString& sRoot)
{
    QList<Source> sources;
    for (const Layer& layer : kLayers) {
        const QString sFolder = QString::fromLatin1(layer.name);
        QDirIterator it(QDir(sRoot).filePath(sFolder), {QStringLiteral("*.h"), QStringLiteral("*.cpp"),
                                                        QStringLiteral("*.ui")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                sources.append({sFolder, it.fileName(), file.readAll()});
        }
    }
    return sources;
}

// The layer of a header: the shared ones are common wherever they sit.
QString layerOf(const QString& sFolder, const QString& sName)
{
    for (const char* shared : kSharedHeaders) {
        if (sName == QLatin1String(shared))
            return QStringLiteral("common");
    }
    return sFolder;
}

// "views/kxfoo.cpp includes frame/kxbar.h" for every include of a higher layer; the
// includes of a designer form (its custom widgets' headers) count as the form's own.
QStringList violations(const QList<Source>& sources)
{
    QHash<QString, QSet<QString>> foldersByName;
    for (const Source& s : sources)
        foldersByName[s.name].insert(s.folder);
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression formHeader(QStringLiteral(R"(<header>([^<]+)</header>)"));
    QStringList out;
    for (const Source& s : sources) {
        const QString sText = QString::fromUtf8(s.text);
        auto matches = s.name.endsWith(QLatin1String(".ui")) ? formHeader.globalMatch(sText)
                                                             : include.globalMatch(sText);
        const QStringList allowed = allowedBelow(layerOf(s.folder, s.name));
        while (matches.hasNext()) {
            const QString sPath = matches.next().captured(1).trimmed();
            const QString sName = QFileInfo(sPath).fileName();
            const int nSlash = sPath.indexOf(QLatin1Char('/'));
            QString sFolder;
            if (nSlash < 0 && foldersByName.value(sName).contains(s.folder))
                sFolder = s.folder;
            else if (nSlash > 0 && isLayer(sPath.left(nSlash)))
                sFolder = sPath.left(nSlash);
            else if (nSlash < 0 && foldersByName.value(sName).size() == 1)
                sFolder = *foldersByName.value(sName).cbegin();
            if (sFolder.isEmpty())
                continue;   // Qt, the system or a generated file
            const QString sTarget = layerOf(sFolder, sName);
            if (!allowed.contains(sTarget) && !isKnownCrossing(s.folder, sName))
                out << QStringLiteral("%1/%2 includes %3/%4").arg(s.folder, s.name, sFolder, sName);
        }
    }
    return out;
}

} // namespace

class tst_KXLayering : public QObject
{
    Q_OBJECT
private slots:
    void checkerSeesAHigherInclude_data();
    void checkerSeesAHigherInclude();
    void librarySubsystemsIncludeOnlyLowerOnes();
};

void tst_KXLayering::checkerSeesAHigherInclude_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("views takes the frame, bare name")
        << "views" << QByteArray("#include \"kxnotecoreframe.h\"\n")
        << QStringList{"views/probe.cpp includes frame/kxnotecoreframe.h"};
    QTest::newRow("host takes the store, by folder")
        << "host" << QByteArray("  #  include \"store/kxnotedatabase.h\"\n")
        << QStringList{"host/probe.cpp includes store/kxnotedatabase.h"};
    QTest::newRow("tree takes views") << "tree" << QByteArray("#include \"views/kxnotelistview.h\"\n")
                                      << QStringList{"tree/probe.cpp includes views/kxnotelistview.h"};
    QTest::newRow("service takes the tree") << "service" << QByteArray("#include \"kxnotetreeview.h\"\n")
                                            << QStringList{"service/probe.cpp includes tree/kxnotetreeview.h"};
    QTest::newRow("views takes the folder picker") << "views" << QByteArray("#include \"tree/kxnotefiledialog.h\"\n") << none;
    QTest::newRow("views takes what is shared") << "views" << QByteArray("#include \"kxcustomaction.h\"\n") << none;
    QTest::newRow("frame takes everything") << "frame" << QByteArray("#include \"kxnotelistview.h\"\n#include \"kxtable.h\"\n") << none;
    QTest::newRow("system and Qt headers") << "host" << QByteArray("#include <QWidget>\n#include \"sqlite3.h\"\n") << none;
    QTest::newRow("commented out") << "store" << QByteArray("// #include \"kxnotecoreframe.h\"\n") << none;
}

void tst_KXLayering::checkerSeesAHigherInclude()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    const QList<Source> sources{
        {QStringLiteral("frame"), QStringLiteral("kxnotecoreframe.h"), {}},
        {QStringLiteral("frame"), QStringLiteral("kxcustomaction.h"), {}},
        {QStringLiteral("views"), QStringLiteral("kxnotelistview.h"), {}},
        {QStringLiteral("tree"), QStringLiteral("kxnotetreeview.h"), {}},
        {QStringLiteral("tree"), QStringLiteral("kxnotefiledialog.h"), {}},
        {QStringLiteral("store"), QStringLiteral("kxnotedatabase.h"), {}},
        {QStringLiteral("host"), QStringLiteral("kxtable.h"), {}},
        {folder, QStringLiteral("probe.cpp"), text},
    };
    QCOMPARE(violations(sources), expected);
}

void tst_KXLayering::librarySubsystemsIncludeOnlyLowerOnes()
{
    const QList<Source> sources = readSources(QStringLiteral(KX_SOURCE_DIR));
    // Every layer folder is there and was read.
    QSet<QString> folders;
    for (const Source& s : sources)
        folders.insert(s.folder);
    for (const Layer& layer : kLayers) {
        if (qstrcmp(layer.name, "common") != 0)
            QVERIFY2(folders.contains(QString::fromLatin1(layer.name)), layer.name);
    }
    const QStringList found = violations(sources);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_APPLESS_MAIN(tst_KXLayering)
#include "tst_kxlayering.moc"
