#pragma once

// A stand-in for the office suite's converter "soffice", written into a folder the test puts on PATH. It notes its
// arguments, one a line, in the file named by FAKE_SOFFICE_RECORD and does what FAKE_SOFFICE_MODE says: "hang"
// sleeps for a minute, "nothing" ends at once without output, "fail" writes a PDF and ends with code 3, anything
// else writes a PDF named after the input into the folder given after "--outdir".
#include <QDir>
#include <QFile>
#include <QString>

namespace varnix::test {

inline bool WriteFakeConverter(const QString& folder)
{
    QFile script(QDir(folder).filePath(QStringLiteral("soffice")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > \"$FAKE_SOFFICE_RECORD\"\n"
                 "case \"$FAKE_SOFFICE_MODE\" in\n"
                 "  hang) exec sleep 60 ;;\n"
                 "  nothing) exit 0 ;;\n"
                 "  fail) printf x > \"$5$(basename \"${6%.*}\").pdf\"; exit 3 ;;\n"
                 "  *) printf '%%PDF-1.4' > \"$5$(basename \"${6%.*}\").pdf\" ;;\n"
                 "esac\n");
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

} // namespace varnix::test
