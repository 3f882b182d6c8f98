// The locale's date separator, from the C library's date format.
#include <QtTest>
#include <clocale>
#include <string>

#include "LocalDate.h"

// Checks the date separator from two sides: format strings handed straight to the parser, and
// locale names set for the process before it is asked for its own separator. Each slot ending in
// _data fills the table whose rows Qt Test then feeds to its partner one by one. The locale half
// changes process-wide state, so it saves the old setting first and puts it back.
class LocalDateTest : public QObject {
  Q_OBJECT

 private slots:
  void separatorOfFormat_data();
  void separatorOfFormat();
  void separatorOfLocale_data();
  void separatorOfLocale();
};

void LocalDateTest::separatorOfFormat_data() {
  QTest::addColumn<QByteArray>("format");
  QTest::addColumn<QString>("separator");
  QTest::newRow("C") << QByteArray("%m/%d/%y") << "/";
  QTest::newRow("German") << QByteArray("%d.%m.%Y") << ".";
  QTest::newRow("ISO") << QByteArray("%Y-%m-%d") << "-";
  QTest::newRow("ISO in one") << QByteArray("%F") << "-";
  QTest::newRow("US in one") << QByteArray("%D") << "/";
  QTest::newRow("two characters") << QByteArray("%Y. %m. %d.") << ". ";
  QTest::newRow("modifiers and flags") << QByteArray("%Od.%-m.%EY") << ".";
  QTest::newRow("text before") << QByteArray("date %d/%m/%Y") << "/";
  // With words, nothing or no fields at all between, the slash is the fallback.
  QTest::newRow("words between") << QByteArray("%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5") << "/";
  QTest::newRow("nothing between") << QByteArray("%d%m%Y") << "/";
  QTest::newRow("empty") << QByteArray("") << "/";
}

void LocalDateTest::separatorOfFormat() {
  QFETCH(QByteArray, format);
  QFETCH(QString, separator);
  QCOMPARE(quillory::DateSeparatorOfFormat(
               std::string_view(format.constData(), static_cast<std::size_t>(format.size()))),
           separator);
}

void LocalDateTest::separatorOfLocale_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<QString>("separator");
  QTest::newRow("C") << QByteArray("C") << "/";
  QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << "/";
  QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << "/";
  QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << ".";
}

void LocalDateTest::separatorOfLocale() {
  QFETCH(QByteArray, locale);
  QFETCH(QString, separator);
  // Copied, because a later setlocale() call may overwrite the buffer behind the pointer.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  if (!std::setlocale(LC_TIME, locale.constData())) QSKIP("this machine does not have the locale");
  const QString found = quillory::LocaleDateSeparator();
  // Restored before comparing: a failed QCOMPARE returns at once and would leave later rows in the
  // wrong locale.
  std::setlocale(LC_TIME, before.c_str());
  QCOMPARE(found, separator);
}

QTEST_APPLESS_MAIN(LocalDateTest)
#include "tst_localdate.moc"
