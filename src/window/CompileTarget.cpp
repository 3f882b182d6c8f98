/*
 * Turns the record of the compile file into JSON and back, and builds the window's title from it.
 * Reading accepts missing or mistyped keys: each leaves its field empty, false or at its default.
 */
#include "CompileTarget.h"

#include <QFileInfo>

namespace quillory {

QJsonObject CompileTarget::ToJson() const {
  QJsonObject json{
      {QStringLiteral("compileTo"), path},
      {QStringLiteral("newMap"), newMap},
      {QStringLiteral("lastUsed"), lastUsed},
      {QStringLiteral("nameFromMapFile"), nameFromMapFile},
      {QStringLiteral("encoding"),
       encoding == TextEncoding::Utf8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252")},
  };
  // As text: a double cannot hold every nanosecond.
  if (written) {
    json.insert(QStringLiteral("writtenSize"), QString::number(written->size));
    json.insert(QStringLiteral("writtenNs"), QString::number(written->modifiedNs));
  }
  return json;
}

CompileTarget CompileTarget::FromJson(const QJsonObject& json) {
  CompileTarget target;
  target.path = json.value(QStringLiteral("compileTo")).toString();
  target.lastUsed = json.value(QStringLiteral("lastUsed")).toString();
  target.nameFromMapFile = json.value(QStringLiteral("nameFromMapFile")).toBool();
  // The two fields above have a meaning without a compile file; those below describe that file, so
  // without a path they keep their defaults.
  if (target.path.isEmpty()) return target;
  target.newMap = json.value(QStringLiteral("newMap")).toBool();
  // Any other value, or none, leaves the Windows-1252 default.
  if (json.value(QStringLiteral("encoding")).toString() == QLatin1String("utf-8"))
    target.encoding = TextEncoding::Utf8;
  bool sizeOk = false;
  bool timeOk = false;
  const qint64 size = json.value(QStringLiteral("writtenSize")).toString().toLongLong(&sizeOk);
  const qint64 ns = json.value(QStringLiteral("writtenNs")).toString().toLongLong(&timeOk);
  // A missing key gives empty text, which fails to parse. Both halves must parse, or the stamp is
  // left out whole.
  if (sizeOk && timeOk) target.written = FileStamp{size, ns};
  return target;
}

QString CompileTarget::WindowTitle() const {
  const QString program = QStringLiteral("QRY -- Quillory");
  if (path.isEmpty()) return program;
  return QFileInfo(path).fileName() + QStringLiteral("[*]") +
         (encoding == TextEncoding::Utf8 ? QStringLiteral(" (UTF-8)") : QString()) +
         QStringLiteral(" - ") + program;
}

}  // namespace quillory
