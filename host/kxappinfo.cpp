/*
 * Looks up host settings through several layers: a value set in the process, the cache, the
 * environment, the INI file and finally a built-in default. appInfo takes the mutex and passes
 * through valueLocked, resolveLocked and loadFileLocked, which all expect it to be held already.
 * Results are cached, so later changes to the file or environment show only after reload.
 */
#include "host/kxappinfo.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Computed at lookup rather than stored in the table, because the location depends on the
// application's name, which is set at run time.
QString defaultLogFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/kxnote.log");
}

// Empty text stays empty, so an address that is not set does not turn into "/".
QString withSlash(const QString& sUrl)
{
    return (sUrl.isEmpty() || sUrl.endsWith(QLatin1Char('/'))) ? sUrl : sUrl + QLatin1Char('/');
}

// One row per setting. An empty value (in the file or the environment) counts as unset.
// AppCode and SignKey have no built-in value on purpose: they must come from the
// settings file or the environment.
struct KXSetting
{
    int type;
    const char* iniKey;
    const char* envName;
    const char* defaultValue;
    // When set, this function supplies the default and defaultValue is not used.
    QString (*dynamicDefault)();
    bool isAddress;   // normalised to end in '/'
};

// Defaults are text, numbers included. A type needs a row here to be read from the environment or
// the file, and the row order is the order settingKeys returns.
const KXSetting kSettings[] = {
    {kxAppInfo::ImageDir, "ui/imageDir", "KXNOTE_IMAGE_DIR", ":/ui/", nullptr, false},
    {kxAppInfo::AppCode, "service/appCode", "KXNOTE_APP_CODE", "", nullptr, false},
    {kxAppInfo::SignKey, "service/signKey", "KXNOTE_SIGN_KEY", "", nullptr, false},
    {kxAppInfo::BaseUrl, "service/baseUrl", "KXNOTE_BASE_URL", "http://127.0.0.1:8760/", nullptr, true},
    {kxAppInfo::EditorBase, "service/editorBase", "KXNOTE_EDITOR_BASE", "", nullptr, true},
    {kxAppInfo::Language, "ui/language", "KXNOTE_LANGUAGE", "EN", nullptr, false},
    {kxAppInfo::TokenTimeout, "service/tokenTimeout", "KXNOTE_TOKEN_TIMEOUT", "10", nullptr, false},
    {kxAppInfo::RequestTimeout, "service/requestTimeout", "KXNOTE_REQUEST_TIMEOUT", "60", nullptr, false},
    {kxAppInfo::LoaderPause, "tree/loaderPause", "KXNOTE_LOADER_PAUSE", "100", nullptr, false},
    {kxAppInfo::LogTarget, "log/target", "KXNOTE_LOG_TARGET", "file", nullptr, false},
    {kxAppInfo::LogFile, "log/file", "KXNOTE_LOG_FILE", "", &defaultLogFile, false},
    {kxAppInfo::EventFile, "events/file", "KXNOTE_EVENT_FILE", "", nullptr, false},
    {kxAppInfo::CaFile, "service/caFile", "KXNOTE_CA_FILE", "", nullptr, false},
    {kxAppInfo::MaxListBytes, "service/maxListBytes", "KXNOTE_MAX_LIST_BYTES", "33554432", nullptr, false},
    {kxAppInfo::MaxListItems, "service/maxListItems", "KXNOTE_MAX_LIST_ITEMS", "100000", nullptr, false},
    {kxAppInfo::MaxTreeFolders, "tree/maxFolders", "KXNOTE_MAX_TREE_FOLDERS", "100000", nullptr, false},
    {kxAppInfo::MaxTreeDepth, "tree/maxDepth", "KXNOTE_MAX_TREE_DEPTH", "64", nullptr, false},
    {kxAppInfo::Theme, "ui/theme", "KXNOTE_THEME", "auto", nullptr, false},
};

const KXSetting* findSetting(int type)
{
    for (const KXSetting& s : kSettings) {
        if (s.type == type)
            return &s;
    }
    return nullptr;
}

} // namespace

kxAppInfo::kxAppInfo() = default;

// A variable that is set but empty counts as unset. The path is returned whether or not the file
// exists.
QString kxAppInfo::configPath()
{
    const QString sPath = qEnvironmentVariable("KXNOTE_CONFIG");
    if (!sPath.isEmpty())
        return sPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/kxnote/kxnote.ini");
}

QString kxAppInfo::appInfo(int type) const
{
    QMutexLocker locker(&m_mutex);
    return valueLocked(type);
}

// The override is kept apart from the cache, so clearAppInfo uncovers the former value. It is
// returned exactly as given: an empty one still wins, and no '/' is added.
void kxAppInfo::setAppInfo(int type, const QString& value)
{
    QMutexLocker locker(&m_mutex);
    m_overrides.insert(type, value);
}

void kxAppInfo::clearAppInfo(int type)
{
    QMutexLocker locker(&m_mutex);
    m_overrides.remove(type);
}

// Overrides survive. The old file values are dropped by the next loadFileLocked.
void kxAppInfo::reload()
{
    QMutexLocker locker(&m_mutex);
    m_cache.clear();
    m_fileLoaded = false;
}

QString kxAppInfo::valueLocked(int type) const
{
    const auto over = m_overrides.constFind(type);
    if (over != m_overrides.constEnd())
        return over.value();
    const auto cached = m_cache.constFind(type);
    if (cached != m_cache.constEnd())
        return cached.value();
    // Unknown types must stop here, because resolveLocked uses the row without a null check.
    if (!findSetting(type))
        return QString();
    // For EditorBase this can call valueLocked again and insert BaseUrl into the cache, so the
    // iterator from above must not be used afterwards.
    const QString sValue = resolveLocked(type);
    m_cache.insert(type, sValue);
    return sValue;
}

// The first non-empty source wins, in the order environment, file, default. With nothing set for
// EditorBase, it becomes the BaseUrl value followed by "page/".
QString kxAppInfo::resolveLocked(int type) const
{
    const KXSetting* setting = findSetting(type);
    QString sValue = qEnvironmentVariable(setting->envName);
    // The file is read only once some setting is not given by the environment.
    if (sValue.isEmpty()) {
        loadFileLocked();
        sValue = m_fileValues.value(type);
    }
    if (sValue.isEmpty())
        sValue = setting->dynamicDefault ? setting->dynamicDefault()
                                         : QString::fromLatin1(setting->defaultValue);
    // The editor lives on the note service unless it is set apart.
    if (sValue.isEmpty() && type == EditorBase)
        sValue = valueLocked(BaseUrl) + QStringLiteral("page/");
    return setting->isAddress ? withSlash(sValue) : sValue;
}

void kxAppInfo::loadFileLocked() const
{
    if (m_fileLoaded)
        return;
    // Set before the existence check, so a missing file is not looked for on each lookup; one
    // created later is seen after reload.
    m_fileLoaded = true;
    // Removes values from an earlier load whose keys may no longer be in the file.
    m_fileValues.clear();
    const QString sPath = configPath();
    if (!QFileInfo::exists(sPath))
        return;
    QSettings ini(sPath, QSettings::IniFormat);
    for (const KXSetting& s : kSettings) {
        // An unquoted comma makes QSettings hand back a list; keep the text as written.
        const QVariant value = ini.value(QLatin1String(s.iniKey));
        // An unquoted a,b arrives as the list "a" and "b" and is joined back to "a,b".
        const QString sValue = value.type() == QVariant::StringList
                                   ? value.toStringList().join(QLatin1Char(','))
                                   : value.toString();
        // Empty entries are left out, so resolveLocked goes on to the default.
        if (!sValue.isEmpty())
            m_fileValues.insert(s.type, sValue);
    }
}

QList<kxAppInfo::SettingKey> kxAppInfo::settingKeys()
{
    QList<SettingKey> keys;
    for (const KXSetting& s : kSettings)
        keys.append({s.type, QLatin1String(s.iniKey), QLatin1String(s.envName)});
    return keys;
}
