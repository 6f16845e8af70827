/*
 * Steers the fake engine through a temporary folder that holds its JSON script, its record of
 * calls and its gate files. The constructor puts the script and record paths into the environment,
 * where the library looks for them. A test then selects a library with use(), writes a script,
 * lets the program call the engine and parses the record with calls(). The folder is a member, so
 * all these files go when the object does.
 */
#include "FakeEngineControl.h"

#include "core/platform/DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace varnix::test {

FakeEngine::FakeEngine()
{
    m_script = m_dir.filePath(QStringLiteral("script.json"));
    m_record = m_dir.filePath(QStringLiteral("calls.jsonl"));
    qputenv("VARNIX_FAKE_ENGINE_SCRIPT", QFile::encodeName(m_script));
    qputenv("VARNIX_FAKE_ENGINE_RECORD", QFile::encodeName(m_record));
    // Writes an empty script at once, so the path in the environment names a real file before the
    // first call.
    setScript(QJsonObject());
}

FakeEngine::~FakeEngine() = default;

QString FakeEngine::libraryPath()
{
    return QStringLiteral(VARNIX_FAKE_ENGINE_DIR "/libVarnixCore.so");
}

QString FakeEngine::libraryWithout(const QString& exportName)
{
    return QStringLiteral(VARNIX_FAKE_ENGINE_DIR "/without-") + exportName + QStringLiteral("/libVarnixCore.so");
}

QString FakeEngine::missingLibraryPath()
{
    return QStringLiteral(VARNIX_FAKE_ENGINE_DIR "/absent/libVarnixCore.so");
}

void FakeEngine::use(const QString& library)
{
    DeploymentSettings settings = DeploymentSettings::current();
    settings.engineLibrary = library;
    DeploymentSettings::setCurrent(settings);
}

void FakeEngine::setScript(const QJsonObject& script)
{
    const QDir folder(m_dir.path());
    // The pattern matches "gate" as well as step gates such as "gate.2"; one left over would
    // release the new script's calls immediately.
    for (const QString& name : folder.entryList({QStringLiteral("gate*")}, QDir::Files))
        QFile::remove(folder.filePath(name));
    QFile file(m_script);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(script).toJson(QJsonDocument::Compact));
}

QString FakeEngine::gate() const
{
    return m_dir.filePath(QStringLiteral("gate"));
}

void FakeEngine::openGate()
{
    QFile file(gate());
    // Opening for writing creates the empty file, and its existence alone is the signal.
    file.open(QIODevice::WriteOnly);
}

void FakeEngine::openGate(int step)
{
    QFile file(gate() + QLatin1Char('.') + QString::number(step));
    file.open(QIODevice::WriteOnly);
}

QList<QJsonObject> FakeEngine::calls() const
{
    QList<QJsonObject> result;
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The text after the last newline is an empty piece, which the trim check drops.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

QList<QJsonObject> FakeEngine::calls(const QString& exportName) const
{
    QList<QJsonObject> result;
    for (const QJsonObject& call : calls()) {
        if (call.value(QStringLiteral("export")).toString() == exportName)
            result.append(call);
    }
    return result;
}

void FakeEngine::clearCalls()
{
    QFile::remove(m_record);
}

QByteArray FakeEngine::hexField(const QJsonValue& field)
{
    // Both shapes end as the same text: {"hex": "0aff"} and "0aff" each give the two bytes 0x0A
    // and 0xFF.
    const QString hex = field.isObject() ? field.toObject().value(QStringLiteral("hex")).toString() : field.toString();
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace varnix::test
