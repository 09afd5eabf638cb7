#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// Each layer's files include only their own layer's headers and those of
// the layers it uses: ui and cli use app; app uses model, link, cloud,
// files and records; those use model; model uses nothing of ours. ui and
// cli reach what app uses through it (app's library passes it on), so they
// may include it too; never each other. The linker's check (layercheck in
// src/CMakeLists.txt) sees only calls; a header used for its inline code
// or its types alone is seen here.
class TestLayerIncludes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void includesFollowTheLayers_data();
    void includesFollowTheLayers();
    void everyLayerHasARule();

private:
    QDir m_src;
};

namespace {

const QStringList Below = {u"model"_s, u"link"_s, u"cloud"_s, u"files"_s, u"records"_s};

// The layers each layer may include, besides its own.
const QList<std::pair<QString, QStringList>> &layerRules()
{
    static const QList<std::pair<QString, QStringList>> rules = {
        {u"model"_s, {}},
        {u"link"_s, {u"model"_s}},
        {u"cloud"_s, {u"model"_s}},
        {u"files"_s, {u"model"_s}},
        {u"records"_s, {u"model"_s}},
        {u"app"_s, Below},
        {u"ui"_s, QStringList{u"app"_s} + Below},
        {u"cli"_s, QStringList{u"app"_s} + Below},
    };
    return rules;
}

} // namespace

void TestLayerIncludes::initTestCase()
{
    const QString source = qEnvironmentVariable("IXO_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "IXO_SOURCE_DIR names the source tree (ctest sets it)");
    m_src = QDir(source + u"/src"_s);
    QVERIFY2(m_src.exists(), qPrintable(m_src.path()));
}

void TestLayerIncludes::includesFollowTheLayers_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QStringList>("uses");
    for (const auto &[layer, uses] : layerRules())
        QTest::newRow(qPrintable(layer)) << layer << uses;
}

void TestLayerIncludes::includesFollowTheLayers()
{
    QFETCH(QString, layer);
    QFETCH(QStringList, uses);
    QSet<QString> layers;
    for (const auto &rule : layerRules())
        layers.insert(rule.first);
    static const QRegularExpression include(uR"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"_s);
    QStringList wrong;
    int files = 0;
    QDirIterator it(m_src.filePath(layer), {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
        ++files;
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const QRegularExpressionMatch match = include.match(line);
            if (!match.hasMatch())
                continue;
            QString target = match.captured(1);
            // A relative path ("../ui/x.h") counts where it leads.
            if (target.startsWith(u"./"_s) || target.startsWith(u"../"_s))
                target = m_src.relativeFilePath(QDir::cleanPath(QFileInfo(path).absolutePath() + u'/' + target));
            const QString first = target.section(u'/', 0, 0);
            if (target.contains(u'/') && layers.contains(first) && first != layer && !uses.contains(first))
                wrong << m_src.relativeFilePath(path) + u':' + QString::number(number) + u": " + line.trimmed();
        }
    }
    QVERIFY2(files > 0, qPrintable(u"no sources in src/"_s + layer));
    QVERIFY2(wrong.isEmpty(), qPrintable(u"\n"_s + layer + u" may include only "_s
                                         + (QStringList{layer} + uses).join(u", "_s) + u":\n"_s
                                         + wrong.join(u'\n')));
}

// A new layer's folder needs its rule here before its files are checked.
void TestLayerIncludes::everyLayerHasARule()
{
    QStringList ruled;
    for (const auto &rule : layerRules())
        ruled << rule.first;
    QStringList folders = m_src.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    ruled.sort();
    QCOMPARE(folders, ruled);
}

QTEST_GUILESS_MAIN(TestLayerIncludes)
#include "tst_layerincludes.moc"
