#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost,
// made with the openssl command. Tests trust the CA through a CA-file setting; certificate
// checks stay on.
class TestCertificates {
public:
    TestCertificates()
    {
        m_ok = m_dir.isValid() &&
               Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", Path("ca.key"), "-out", CaFile(), "-days", "2", "-subj", "/CN=Tuck.in test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}) &&
               Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    KeyFile(), "-out", Path("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
               WriteExtensions() &&
               Run({"x509", "-req", "-in", Path("server.csr"), "-CA", CaFile(), "-CAkey", Path("ca.key"),
                    "-CAcreateserial", "-out", CertificateFile(), "-days", "2", "-extfile", Path("ext.cnf")});
    }

    bool Ok() const { return m_ok; }
    // The CA to trust.
    QString CaFile() const { return Path("ca.pem"); }
    // The server's certificate and key, PEM.
    QString CertificateFile() const { return Path("server.pem"); }
    QString KeyFile() const { return Path("server.key"); }

private:
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    bool WriteExtensions() const
    {
        QFile file(Path("ext.cnf"));
        return file.open(QIODevice::WriteOnly) &&
               file.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n") > 0;
    }

    static bool Run(const QStringList& arguments)
    {
        QProcess process;
        // Its chatter is of no use to a test; only the exit code counts.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};
