// Run as the program is built: writes the file names each of KSyntaxHighlighting's languages is
// chosen for as a C++ table, so that the program knows which files may be highlighted without
// loading the module.
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <QString>
#include <cstdio>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::set<std::string> patterns;
  KSyntaxHighlighting::Repository repository;
  for (const KSyntaxHighlighting::Definition& definition : repository.definitions()) {
    for (const QString& pattern : definition.extensions()) patterns.insert(pattern.toStdString());
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fputs("// Written by list_patterns as the program is built.\n", out);
  for (const std::string& pattern : patterns) {
    std::fputc('"', out);
    for (char c : pattern) {
      if (c == '"' || c == '\\') std::fputc('\\', out);
      std::fputc(c, out);
    }
    std::fputs("\",\n", out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
