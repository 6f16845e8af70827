#pragma once

#include <QString>

namespace varnix {

// The configuration store `mycfg.cof`: an INI file whose keys all live in the group "config", every value a text.
// Each read and write opens its own settings object and releases it before returning, so a write is on disk when
// the call returns and calls from several threads never share an object. The login token is enciphered under the
// per-install key inside write() and deciphered inside read(); every other key passes unchanged (callers encipher
// the remembered login values themselves, with StoreKey()). Any thread.
class ConfigStore
{
public:
    explicit ConfigStore(QString path);
    const QString& path() const { return m_path; }

    // Writes one value under config/key and returns true when it reached the disk. The key "Token" with a non-empty
    // value is stored enciphered; when the token cannot be enciphered, the empty text is stored instead (no
    // remembered login rather than a token in the clear). Debug line "正在写入配置文件".
    bool write(const QString& key, const QString& value) const;

    // The value of config/key; the empty text when the key or the file is missing or cannot be read. A stored
    // "Token" is deciphered: a value in the cipher's format that does not decipher is dropped (empty); a value not in
    // that format was written in the clear by an earlier version: it is returned and stored again enciphered.
    QString read(const QString& key) const;

    enum class Creation { Existed, Created, Failed };
    // Creates the store with its first keys when the file is missing: `username` and `password` = Placeholder(),
    // `loginstate` = "0" in plain text. The file is the owner's only (0600).
    Creation createIfMissing() const;

    // The enciphered-looking text stored for a user name and password that were never remembered: 150 hexadecimal
    // digits in the cipher's format that decipher under no key, so reading them back fills nothing.
    static QString Placeholder();

    // The file name of the store in the data folder.
    static QString FileName();

private:
    // Makes sure the file exists and is the owner's only before a settings object writes it.
    bool ensurePrivateFile() const;

    QString m_path;
};

} // namespace varnix
