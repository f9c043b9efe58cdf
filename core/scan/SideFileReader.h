#pragma once
// The formats of metadata side files, as tables of element paths and the
// record fields they set (see SideFileReader.cpp). Element names compare
// without regard to case; later rows win over earlier ones for single values,
// list values accumulate without repeats.
#include <pugixml.hpp>

#include <string>

class CDBItemFile;

class CSideFileReader {
public:
  // A parsed XML side file of `kind` (CThreadProcessFile::ESideFile) into `item`.
  static void ReadXml(const pugi::xml_document& doc, int kind, CDBItemFile& item);
  // A TheMovieDB movie-details answer; invalid JSON is logged and changes nothing.
  static void ReadTmdbJson(const std::string& text, CDBItemFile& item);

  // The fields the side files set.
  enum EField {
    kYear, kDescription, kParental, kTitle, kLocalTitle, kSortTitle, kRating, kDate, kAlbum, kYearMonth,
    kGenres, kStudios, kArtists, kCreators, kPersons,
  };
  // Sets `field` from `text` by the common value rules (trimmed; empty changes
  // nothing); list fields split at `split` when it is not 0.
  static void Apply(CDBItemFile& item, EField field, const std::string& text, char split = 0);
  // The leading decimal number of `text` (optional sign); 0 without digits.
  static int Number(const std::string& text);
  // Year and month from an OLE date.
  static void SetDate(CDBItemFile& item, double oleDate, bool withYearMonth);
};
