// A bundle's scoring as one SQL statement for the customer's own database: a SELECT of the
// respondent column, the segment and the squared distance for every row of a table, with the
// preparation's constants and the centres inlined as literals, written with plain arithmetic and
// CASE only, so that one statement runs on any SQL engine, a distributed one included.
#pragma once

#include <string>

#include "formats/scoring_bundle.h"

namespace korvan {

// standard: literals with an exponent, which SQL reads as approximate numbers (SQLite, the
// distributed engines); postgresql: each literal cast to double precision as well, since
// PostgreSQL reads every literal with digits after the point as an exact decimal.
enum class SqlDialect { STANDARD, POSTGRESQL, SQLITE };

// The statement, ended by ";" with nothing after it. A clustering variable that is NULL takes the run's
// fill value, or else leaves the segment and the distance NULL; the outlier rule gives segment 0,
// and of two centres equally near the lower-numbered one wins. Throws SqlTextError for a name
// that cannot be written.
std::string scoring_sql(const ScoringBundle& bundle, const std::string& table, const std::string& respondent_column,
                        SqlDialect dialect);

// The typing rule as one statement of the same kind: a SELECT of the respondent column and the
// segment for every row of a table, the segment the one of the highest linear score (of equal
// ones the lowest), NULL where a question is NULL. The questions are read on the scale the rule
// was made for. Throws SqlTextError for a name that cannot be written or a figure without a literal.
std::string typing_sql(const BundleTypingRule& rule, const std::string& table, const std::string& respondent_column,
                       SqlDialect dialect);

}  // namespace korvan
