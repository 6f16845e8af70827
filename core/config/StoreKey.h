#pragma once

#include <QString>

namespace varnix {

// The per-install key under which the configuration store keeps its secret values (the login token, the
// remembered user name, password and login state). It is a random key made at the first use and kept in
// "store.key" of the per-user configuration folder (0600), outside the data folder, which is cleaned at every
// start. Thread-safe; the key is read from disk once per folder and kept in memory afterwards.
//
// Returns the empty text when the key can neither be read nor made: callers then store no secret at all.
QString StoreKey();

// Path of the key file for the configuration folder in force.
QString StoreKeyPath();

// Forgets the key kept in memory, so a test can change the configuration folder or the file.
void ForgetStoreKeyForTests();

// True when `value` has the form of the engine's string-cipher output: lower-case hexadecimal of even length, long
// enough for the cipher's framing (version byte, nonce, tag), first byte the cipher's version. A value of another
// form was never enciphered; a value of this form that does not decipher is damaged or under another key.
bool LooksEnciphered(const QString& value);

} // namespace varnix
