/*
 * Holds the updater's settings in the "Updater" section of a parameter store, as one process-wide
 * instance made by InitUpdater and read through UpdaterParams. Getters resolve inherited values: a
 * stored kind of ukServerDefault and an empty own path fall back to the server's settings. The
 * resource description is XML of named resources with file patterns. DefaultResDescription builds
 * it, GetResDescElement loads or restores it, and GetResourcePaths collects the PATH items of the
 * chosen names.
 */
#include "Updater_Params.h"

#include "Utils.h"

namespace Zelkan {

namespace {

std::unique_ptr<TUpdaterParams> &instance()
{
    // Empty until InitUpdater runs, so UpdaterParams returns null before then.
    static std::unique_ptr<TUpdaterParams> params;
    return params;
}

QString resourceXml(const QString &name, const QString &caption, const QString &required, const QStringList &paths)
{
    QString items;
    for (const QString &path : paths)
        items += QStringLiteral(" <ITEM PATH=\"%1\"/>").arg(path);
    // The multi-argument arg fills %1 to %4 in one pass, so a % inside a caption or path is not
    // taken as a placeholder.
    return QStringLiteral(" <RESOURCE NAME=\"%1\" CAPTION=\"%2\" REQUIRED=\"%3\"> <ITEM>%4 </ITEM> </RESOURCE>")
        .arg(name, caption, required, items);
}

} // namespace

TUpdaterParams::TUpdaterParams()
{
    SetCurrentSection(QStringLiteral("Updater"));
}

void TUpdaterParams::DeclareDefaults()
{
    // UpdateKind starts as ukServerDefault, so until it is changed the effective kind follows
    // ServerUpdateKind whenever FTakedServer is set.
    SetValue(QStringLiteral("UpdateKind"), int(ukServerDefault));
    SetValue(QStringLiteral("ServerUpdateKind"), int(ukSharedFolder));
    SetValue(QStringLiteral("ServerPath"), QString());
    SetValue(QStringLiteral("Path"), QString());
    SetValue(QStringLiteral("ResList"), QString());
    SetValue(QStringLiteral("ResDescription"), DefaultResDescription());
    SetValue(QStringLiteral("CheckUpdate"), 1);
    SetValue(QStringLiteral("ExPathes"), QString());
    SetValue(QStringLiteral("UpdateServerIni"), QString());
}

int TUpdaterParams::integer(const char *name) const
{
    return GetValue(QLatin1String(name)).toInt();
}

QString TUpdaterParams::text(const char *name) const
{
    return GetValue(QLatin1String(name)).toString();
}

int TUpdaterParams::StoredUpdateKind() const
{
    return integer("UpdateKind");
}

void TUpdaterParams::SetStoredUpdateKind(int value)
{
    SetValue(QStringLiteral("UpdateKind"), value);
}

int TUpdaterParams::UpdateKind() const
{
    const int stored = StoredUpdateKind();
    // ukServerDefault is resolved only when FTakedServer is set; otherwise the stored value is
    // returned as it is.
    return FTakedServer && stored == ukServerDefault ? ServerUpdateKind() : stored;
}

int TUpdaterParams::ServerUpdateKind() const
{
    return integer("ServerUpdateKind");
}

void TUpdaterParams::SetServerUpdateKind(int value)
{
    SetValue(QStringLiteral("ServerUpdateKind"), value);
}

int TUpdaterParams::CheckUpdate() const
{
    // When the effective kind is ukNone, the stored CheckUpdate is ignored and 3 is returned.
    return UpdateKind() == ukNone ? 3 : integer("CheckUpdate");
}

void TUpdaterParams::SetCheckUpdate(int value)
{
    SetValue(QStringLiteral("CheckUpdate"), value);
}

QString TUpdaterParams::Path() const
{
    const QString own = text("Path");
    return own.isEmpty() ? ServerPath() : own;
}

void TUpdaterParams::SetPath(const QString &value)
{
    // A path equal to ServerPath is stored empty, so Path keeps following ServerPath if that
    // changes later. With ServerPath X, SetPath(X) stores "" and Path() returns X.
    SetValue(QStringLiteral("Path"), value == ServerPath() ? QString() : value);
}

QString TUpdaterParams::ServerPath() const
{
    return text("ServerPath");
}

void TUpdaterParams::SetServerPath(const QString &value)
{
    SetValue(QStringLiteral("ServerPath"), value);
}

QString TUpdaterParams::ResList() const
{
    return text("ResList");
}

void TUpdaterParams::SetResList(const QString &value)
{
    SetValue(QStringLiteral("ResList"), value);
}

QString TUpdaterParams::ResDescription() const
{
    return text("ResDescription");
}

void TUpdaterParams::SetResDescription(const QString &value)
{
    SetValue(QStringLiteral("ResDescription"), value);
}

QString TUpdaterParams::ExPathes() const
{
    return text("ExPathes");
}

void TUpdaterParams::SetExPathes(const QString &value)
{
    SetValue(QStringLiteral("ExPathes"), value);
}

QString TUpdaterParams::UpdateServerIni() const
{
    return text("UpdateServerIni");
}

void TUpdaterParams::SetUpdateServerIni(const QString &value)
{
    SetValue(QStringLiteral("UpdateServerIni"), value);
}

TStringArray TUpdaterParams::GetClientResource() const
{
    // Entries are separated by ';'. An empty ResList gives no entry, and a trailing ';' gives an
    // empty last entry.
    return StrToStrArray(ResList(), QLatin1Char(';'));
}

TXMLElement TUpdaterParams::GetResDescElement()
{
    // A description that does not load to a root element is replaced by the default, which is
    // written back and then loaded again.
    if (const TXMLElement root = LoadFromXML(ResDescription(), false))
        return root;
    SetResDescription(DefaultResDescription());
    return LoadFromXML(ResDescription(), true);
}

TUpdaterParams *UpdaterParams()
{
    return instance().get();
}

void InitUpdater()
{
    // Any earlier instance is destroyed and replaced. Load runs only after the constructor has
    // chosen the Updater section.
    instance() = std::make_unique<TUpdaterParams>();
    instance()->Load();
}

QString DefaultResDescription()
{
    return QStringLiteral("<RESOURCELIST CAPTION=\"Список ресурсов\"> <RESOURCE>")
        + resourceXml(QStringLiteral("INI"), QStringLiteral("Конфигурация подключения"), QStringLiteral("0"),
            { QStringLiteral("*.INI") })
        + resourceXml(QStringLiteral("UPDATER"), QStringLiteral("Обновление клиентской части"), QStringLiteral("1"),
            { UpdaterFileName.toUpper() })
        + resourceXml(QStringLiteral("CLIENT"), QStringLiteral("Клиентское приложение"), QStringLiteral("1"),
            { Dorvane.toUpper(), QStringLiteral("*.OCX"), QStringLiteral("KILLCACHE.BAT"), QStringLiteral("*.BPL") })
        + QStringLiteral(" </RESOURCE> </RESOURCELIST>");
}

TStringArray GetResourcePaths(const TStringArray &Names, const TXMLElement &Description)
{
    TStringArray paths;
    // The walk follows the nesting DefaultResDescription writes: an outer RESOURCE holding named
    // RESOURCE elements, each with an ITEM that holds ITEM elements carrying PATH.
    const TXMLElement container = GetFirstElement(Description, QStringLiteral("RESOURCE"));
    for (TXMLElement resource = GetFirstElement(container, QStringLiteral("RESOURCE")); resource;
         resource = GetNextElement(resource)) {
        // Names match without regard to case through ArrayFind. Resources not asked for are
        // skipped, and paths come out in the order of the description.
        if (ArrayFind(Names, resource.Attribute(QStringLiteral("NAME"))) < 0)
            continue;
        const TXMLElement items = GetFirstElement(resource, QStringLiteral("ITEM"));
        for (TXMLElement item = GetFirstElement(items, QStringLiteral("ITEM")); item; item = GetNextElement(item))
            paths.append(item.Attribute(QStringLiteral("PATH")));
    }
    return paths;
}

} // namespace Zelkan
