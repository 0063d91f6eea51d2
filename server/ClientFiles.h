#pragma once

#include <QString>
#include <QStringList>

/// The reference copy of the client's files that `CLIENTUPDATE` compares against and
/// hands out: the folder "client" of the data folder.
class TClientFiles
{
public:
    explicit TClientFiles(const QString &folder);

    /// Instructions for a client folder: "copy" for reference files the client lacks or
    /// holds in another size or time, "delete" for its files that the chosen resources'
    /// masks cover but the reference does not hold. `clientFiles` are (NAME, SIZE, TIME).
    struct TClientFile
    {
        QString Name;
        qint64 Size = 0;
        QString Time;
    };
    struct TInstruction
    {
        QString Action;
        QString Name;
    };
    QList<TInstruction> Compare(const QList<TClientFile> &clientFiles, const QStringList &masks) const;

    /// Up to `maxSize` bytes of a reference file from `offset`, whether that is its end,
    /// and its last-write time as exchange text. False when the name is not a file of the
    /// folder (names that would leave it are refused).
    bool Part(
        const QString &name, qint64 offset, qint64 maxSize, QByteArray &bytes, bool &finished, QString &time) const;

private:
    QString resolve(const QString &name) const;
    QStringList m_files; ///< relative names with "\"
    QString m_folder;
};

/// Whether a relative name ("a\b.txt") matches a mask of the resource description:
/// parts separated by "\" (or "/"), "*" and "?" within a part, letter case ignored.
bool MatchesMask(const QString &name, const QString &mask);
