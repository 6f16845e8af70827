#pragma once

#include <QString>

namespace varnix {

// The values a deployment fixes for every user: where the web service is, how long a request may stay silent,
// the keys the program ships with, the creator block of new archives and where the engine library lies.
// They come from varnix.ini beside the program (or the file named by VARNIX_SETTINGS); a missing file or key keeps
// the shipped value. They are never written to the configuration store and never logged.
struct DeploymentSettings
{
    QString serviceBase = QStringLiteral("https://127.0.0.1:8443/varnix/"); // always ends in "/"
    QString webSite = QStringLiteral("https://127.0.0.1:8443/");
    QString caFile; // an extra trusted CA certificate (PEM), empty for the system store only
    int requestTimeoutMs = 30000; // inactivity time-out of a request
    QString cipherKey = QStringLiteral("qarudelmivopesta#7315");
    QString defaultArchivePassword = QStringLiteral("tarquoBelmizu");
    QString creatorOrg;
    QString creatorContact;
    QString creatorPhone;
    QString engineLibrary; // absolute path; empty: the engine beside the program
    QString updatePublicKey; // Ed25519 key (64 hex digits) that update packages must be signed with

    // Reads an INI file; keys are in the group [deployment]. Unknown keys are ignored, bad numbers keep the default.
    static DeploymentSettings fromFile(const QString& iniPath);

    // A copy of the settings in force: loaded once from the program folder's varnix.ini (or VARNIX_SETTINGS).
    static DeploymentSettings current();
    // Replaces the settings in force (tests, or a reload at start-up). Safe from any thread; running operations keep
    // the copy they took.
    static void setCurrent(const DeploymentSettings& settings);
    // Path of the file current() reads.
    static QString settingsFilePath();

    // Absolute path of the engine library to load.
    QString engineLibraryPath() const;
};

} // namespace varnix
