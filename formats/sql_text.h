// The pieces of SQL text that every statement the programs write is made of: names quoted so that
// no name can change the statement, and numbers written so that the database reads back the very
// double. The one home of both, for whichever program writes SQL.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvan {

class SqlTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A table or column name as a delimited identifier: in double quotes, each double quote in it
// written twice, so that quotes, semicolons and comment marks stay part of the name. Throws
// SqlTextError for an empty name and one holding a zero byte, which no database takes.
std::string sql_identifier(std::string_view name);

// A finite double as a literal that every SQL engine reads as a double and back to the same
// value: 17 significant digits with an exponent ("1.2500000000000000E+00"), which makes it an
// approximate (floating) number rather than an exact decimal. Throws SqlTextError for infinity
// and NaN, which have no literal.
std::string sql_double(double value);

}  // namespace korvan
