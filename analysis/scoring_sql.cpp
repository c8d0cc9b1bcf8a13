#include "analysis/scoring_sql.h"

#include "formats/sql_text.h"

namespace korvan {

namespace {

// The statement is built as three nested selections, innermost first: the prepared values, the
// squared distance to each centre, then the nearest centre. Each column name of the table is
// written once, quoted; the working columns are named p1.., d1.. with a prefix no survey column
// can shadow inside these selections.
struct SqlWriter {
  SqlDialect dialect;

  std::string number(double value) const {
    const std::string literal = sql_double(value);
    // PostgreSQL takes every literal with a point or an exponent as an exact decimal.
    return dialect == SqlDialect::POSTGRESQL ? "CAST(" + literal + " AS DOUBLE PRECISION)" : literal;
  }

  // A column's value as a double, whatever type the table gives it.
  std::string value_of(const std::string& column) const {
    return dialect == SqlDialect::POSTGRESQL ? "CAST(" + column + " AS DOUBLE PRECISION)"
                                             : "(" + column + " * " + number(1.0) + ")";
  }

  // A clustering variable's value, prepared with its constants in the preparation's order.
  std::string prepared(const PrepVariable& variable) const {
    const std::string column = sql_identifier(variable.column);
    std::string value = value_of(column);
    if (variable.fill_value) value = "(CASE WHEN " + column + " IS NULL THEN " + number(*variable.fill_value) + " ELSE " + value + " END)";
    if (variable.mean) value = "(" + value + " - " + number(*variable.mean) + ")";
    if (variable.deviation) value = "(" + value + " / " + number(*variable.deviation) + ")";
    if (variable.weight) value = "(" + value + " * " + number(*variable.weight) + ")";
    return value;
  }
};

std::string d(int c) { return "korvan_d" + std::to_string(c); }
std::string s(int c) { return "korvan_s" + std::to_string(c); }

// The first of k columns that no later one passes, by `no_worse` ("<=" for distances, ">=" for
// scores): of equal ones the lowest-numbered wins, as in the engine and the typing rule.
std::string first_best(int k, const std::string& no_worse, std::string (*name)(int)) {
  std::string best = "CASE";
  for (int c = 1; c < k; ++c) {
    std::string condition;
    for (int other = c + 1; other <= k; ++other) {
      condition += (other == c + 1 ? "" : " AND ") + name(c) + " " + no_worse + " " + name(other);
    }
    best += " WHEN " + condition + " THEN " + std::to_string(c);
  }
  return best + " ELSE " + std::to_string(k) + " END";
}
std::string p(std::size_t v) { return "korvan_p" + std::to_string(v + 1); }

}  // namespace

std::string scoring_sql(const ScoringBundle& bundle, const std::string& table, const std::string& respondent_column,
                        SqlDialect dialect) {
  const SqlWriter writer{dialect};
  const std::string respondent = sql_identifier(respondent_column);
  const std::string table_name = sql_identifier(table);
  const auto& variables = bundle.preparation.variables;
  const int k = bundle.clusters;

  // Innermost: the respondent, each prepared value, and whether a value is missing that the run
  // fills in with nothing.
  std::string prepared = "SELECT " + respondent + " AS korvan_respondent";
  for (std::size_t v = 0; v < variables.size(); ++v) prepared += ",\n    " + writer.prepared(variables[v]) + " AS " + p(v);
  std::string missing;
  for (const PrepVariable& variable : variables) {
    if (variable.fill_value) continue;
    missing += (missing.empty() ? "" : " OR ") + sql_identifier(variable.column) + " IS NULL";
  }
  prepared += ",\n    CASE WHEN " + (missing.empty() ? std::string("1 = 0") : missing) + " THEN 1 ELSE 0 END AS korvan_missing";
  prepared += "\n  FROM " + table_name;

  // The squared distances, summed variable by variable in the engine's order.
  std::string distances = "SELECT korvan_respondent, korvan_missing";
  for (int c = 1; c <= k; ++c) {
    std::string sum;
    for (std::size_t v = 0; v < variables.size(); ++v) {
      const std::string difference =
          "(" + p(v) + " - " + writer.number(static_cast<double>(bundle.centres[static_cast<std::size_t>(c - 1)][v])) + ")";
      sum += (v == 0 ? "" : " + ") + difference + " * " + difference;
    }
    distances += ",\n    " + sum + " AS " + d(c);
  }
  distances += "\n  FROM (" + prepared + ") AS korvan_prepared";

  // The nearest centre: the first c no farther than any other, so that ties go to the lowest.
  const std::string nearest = first_best(k, "<=", d);
  std::string best = "CASE";
  for (int c = 1; c < k; ++c) {
    std::string condition;
    for (int other = c + 1; other <= k; ++other) condition += (other == c + 1 ? "" : " AND ") + d(c) + " <= " + d(other);
    best += " WHEN " + condition + " THEN " + d(c);
  }
  best += " ELSE " + d(k) + " END";
  std::string segment = "CASE WHEN korvan_missing = 1 THEN NULL";
  if (bundle.outlier_distance != 0 && bundle.outlier_threshold) {
    segment += " WHEN " + best + " > " + writer.number(*bundle.outlier_threshold) + " THEN 0";
  }
  segment += " ELSE " + nearest + " END";
  const std::string distance = "CASE WHEN korvan_missing = 1 THEN NULL ELSE " + best + " END";

  return "SELECT korvan_respondent AS " + respondent + ",\n  " + segment + " AS segment,\n  " + distance +
         " AS squared_distance\nFROM (" + distances + ") AS korvan_distances;";
}

std::string typing_sql(const BundleTypingRule& rule, const std::string& table, const std::string& respondent_column,
                       SqlDialect dialect) {
  const SqlWriter writer{dialect};
  const std::string respondent = sql_identifier(respondent_column);
  const int k = static_cast<int>(rule.constants.size());
  std::vector<std::string> answers;
  std::string missing;
  for (const std::string& column : rule.columns) {
    const std::string quoted = sql_identifier(column);
    answers.push_back(writer.value_of(quoted));
    missing += (missing.empty() ? "" : " OR ") + quoted + " IS NULL";
  }
  // Each score summed as the rule sums it: the constant, then each question's term in order.
  std::string scores = "SELECT " + respondent + " AS korvan_respondent,\n    CASE WHEN " + missing +
                       " THEN 1 ELSE 0 END AS korvan_missing";
  for (int g = 1; g <= k; ++g) {
    const auto& coefficients = rule.coefficients[static_cast<std::size_t>(g - 1)];
    std::string score = writer.number(rule.constants[static_cast<std::size_t>(g - 1)]);
    for (std::size_t q = 0; q < answers.size(); ++q) {
      score = "(" + score + " + " + writer.number(coefficients[q]) + " * " + answers[q] + ")";
    }
    scores += ",\n    " + score + " AS " + s(g);
  }
  scores += "\n  FROM " + sql_identifier(table);
  return "SELECT korvan_respondent AS " + respondent + ",\n  CASE WHEN korvan_missing = 1 THEN NULL ELSE " +
         first_best(k, ">=", s) + " END AS segment\nFROM (" + scores + ") AS korvan_scores;";
}

}  // namespace korvan
