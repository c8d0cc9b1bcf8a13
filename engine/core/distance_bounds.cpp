#include "engine/core/distance_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/squared_distance.h"

namespace korvan {

using nearest_centre_variants::Variant;

// How the computed squared distance D' of V terms relates to the true one, D, of the same two
// float points: each float difference is rounded once (relative error at most 2^-24), widened
// exactly, squared in double (2^-53) and summed in double (at most (V - 1) 2^-53 / (1 - V 2^-53)
// over all terms, which are never negative). Squares of float differences neither underflow nor
// overflow in double, so |D' - D| <= e D with e < 2^-23 + 2^-48 + V 2^-52 < 2^-22 for V <= 300,
// and sqrt(D') is within a factor 1 -+ 2^-22 of the true distance. Every bound below is widened
// by MARGIN = 2^-20, which covers that and the few roundings (2^-53 each) of the bounds'
// own arithmetic, so that a bound can never rule out a centre the full search would pick. A
// difference that overflows the float range gives an infinite D' and no bound (below).
constexpr double MARGIN = 0x1p-20;

namespace {

// At most the true distance, from a computed squared distance (nothing known if not finite).
double at_most(double squared) { return std::isfinite(squared) ? std::sqrt(squared) * (1.0 - MARGIN) : 0.0; }

// At least the true distance, from a computed squared distance.
double at_least(double squared) { return std::sqrt(squared) * (1.0 + MARGIN); }

// A lower bound after the centre moved at most `moved`: the triangle inequality, with the
// subtraction's rounding (at most 2^-53 (bound + moved)) taken off once more.
double lowered(double bound, double moved) { return (bound - moved) - (bound + moved) * 0x1p-51; }

}  // namespace

// Measured on the speed case (bench/pass_distances: 32,000 x 300, the generated batch, one
// replication per k from the distance-based start, one thread), distances computed per pass with
// one bound for all other centres against one bound per centre: k 2 62,128 either way (the same
// test); k 3 91,967 / 82,039; k 5 110,710 / 96,786; k 7 59,942 / 41,527; k 10 121,038 / 45,085
// (the plain pass 32,000 k). The time per replication followed (AVX2, load 6 on 8 processors:
// k 5 90 / 52 ms, k 7 333 / 244 ms, k 10 1,019 / 644 ms): the per-centre bounds' k doubles per
// respondent cost less than the full searches the single bound falls back on. At k = 2 the two
// are the same test, and the single bound reads one double instead of two.
BoundKind bound_kind_for(int k) { return k <= 2 ? BoundKind::ONE_FOR_ALL : BoundKind::ONE_PER_CENTRE; }

// Measured with bench/pass_distances on generated batches of 8,000 respondents (k 2 to 10, one
// replication each, the 512-bit search, load 13 on 8 processors), pruned over plain time per
// replication: 10 variables 0.19x to 1.00x, 20 variables 0.45x to 1.19x, 40 variables 0.17x to
// 0.81x up to k = 6 and 1.00x to 1.61x from k = 7, 80 variables 0.64x to 1.07x up to k = 6 and
// 1.45x to 1.68x from k = 7; 300 variables (the speed case, 32,000 respondents, the 256-bit
// search, load 6) 1.03x to 1.18x up to k = 6 and 1.66x to 2.23x from k = 7. Short replications
// (k up to 6 here settle in 2 to 5 passes) gain little at any width. Per pass on the speed
// case (bench/clustering_bench BM_ReplicationPasses, the 512-bit search, load 15): k 2, 3, 4
// pruned 13.6, 14.3, 14.4 ms against plain 8.4, 9.8, 8.8 ms (a pass of so few centres is
// bound by reading the records, which the own centre's distance does as much as the search);
// k 5 to 9 pruned 10.1 to 12.0 ms against plain 14.6 to 22.9 ms.
bool pruning_pays(int k, int variables) { return k >= 5 && variables >= 32; }

CentreMoves centre_moves(const CentreTable& before, const CentreTable& now, int k, int variables) {
  CentreMoves moves;
  for (int c = 0; c < k; ++c) {
    const auto u = static_cast<std::size_t>(c);
    moves.moved[u] = at_least(squared_distance(before[u].data(), now[u].data(), variables));
  }
  for (int c = 0; c < k; ++c) {
    const auto u = static_cast<std::size_t>(c);
    double most = 0.0;
    double least = std::numeric_limits<double>::infinity();
    for (int j = 0; j < k; ++j) {
      const auto w = static_cast<std::size_t>(j);
      if (j == c) continue;
      // A not-a-number movement must rule nothing out: it makes every bound not-a-number.
      most = std::isnan(moves.moved[w]) || std::isnan(most) ? moves.moved[w] : std::max(most, moves.moved[w]);
      moves.apart[u][w] = at_most(squared_distance(now[u].data(), now[w].data(), variables));
      least = std::min(least, moves.apart[u][w]);
    }
    moves.others_moved[u] = most;
    moves.nearest_other[u] = least;
  }
  return moves;
}

namespace {

// Respondents handled together: the lists of a span live on the stack.
constexpr int SPAN = 256;

// Bounds from the full search's distances of one respondent.
void bounds_from_search(BoundKind kind, int k, int nearest, const double* every, double* bounds) {
  if (kind == BoundKind::ONE_PER_CENTRE) {
    for (int c = 0; c < k; ++c) bounds[c] = at_most(every[c]);
    return;
  }
  double least = std::numeric_limits<double>::infinity();
  for (int c = 0; c < k; ++c) {
    if (c != nearest) least = std::min(least, at_most(every[c]));
  }
  bounds[0] = least;
}

// The full search of the listed respondents of a span, their bounds renewed from it.
long search_fully(const BoundedSearch& search, const float* const* rows, const int* listed, int count,
                  std::int16_t* nearest, double* distance, double* bounds) {
  if (count == 0) return 0;
  const float* list[SPAN] = {};
  std::int16_t found[SPAN];
  double found_distance[SPAN];
  double every[SPAN * MAX_CLUSTERS];
  for (int i = 0; i < count; ++i) list[i] = rows[listed[i]];
  nearest_centre_variants::centre_distances_with(search.variant, *search.centres, search.k, search.variables, list,
                                                 count, found, found_distance, every);
  for (int i = 0; i < count; ++i) {
    const int n = listed[i];
    nearest[n] = found[i];
    distance[n] = found_distance[i];
    bounds_from_search(search.kind, search.k, found[i], every + i * search.k, bounds + n * search.k);
  }
  return static_cast<long>(count) * search.k;
}

long bounded_span(const BoundedSearch& search, const float* values, int count, int stride, std::int16_t* nearest,
                  double* distance, double* bounds) {
  const int k = search.k;
  const float* rows[SPAN] = {};
  for (int n = 0; n < count; ++n) rows[n] = values + static_cast<std::ptrdiff_t>(n) * stride;
  int full[SPAN];
  if (search.moves == nullptr) {
    for (int n = 0; n < count; ++n) full[n] = n;
    return search_fully(search, rows, full, count, nearest, distance, bounds);
  }
  const CentreMoves& moves = *search.moves;
  const auto& centres = *search.centres;
  // The other centres a respondent's bounds leave in question. A candidate is measured alone
  // when few are left; from FEW_ENOUGH on, the full search measures them all faster.
  const int few_enough = std::max(1, (k + 1) / 2);

  // The bounds moved with the centres. A respondent whose bounds leave FEW_ENOUGH candidates
  // even against the least its own centre's distance can now be (its distance of the pass
  // before, less how far that centre moved) is searched fully at once, without measuring its
  // own centre first.
  int fulls = 0;
  int measured[SPAN];
  int measures = 0;
  for (int n = 0; n < count; ++n) {
    const auto a = static_cast<std::size_t>(nearest[n]);
    double* bound = bounds + n * k;
    const double least_own = lowered(at_most(distance[n]), moves.moved[a]);
    int sure = 0;
    if (search.kind == BoundKind::ONE_FOR_ALL) {
      bound[0] = lowered(bound[0], moves.others_moved[a]);
      sure = !(bound[0] > least_own) && !(moves.nearest_other[a] > 2.0 * least_own);
    } else {
      for (int c = 0; c < k; ++c) {
        if (static_cast<std::size_t>(c) == a) continue;
        bound[c] = lowered(bound[c], moves.moved[static_cast<std::size_t>(c)]);
        sure += !(bound[c] > least_own) && !(moves.apart[a][static_cast<std::size_t>(c)] > 2.0 * least_own);
      }
    }
    if (sure >= few_enough) {
      full[fulls++] = n;
    } else {
      measured[measures++] = n;
    }
  }

  // The others' distances to their own centre of the pass before, exactly as the full search
  // would give them.
  const float* own_rows[SPAN] = {};
  const float* own[SPAN] = {};
  double own_distance[SPAN];
  for (int i = 0; i < measures; ++i) {
    own_rows[i] = rows[measured[i]];
    own[i] = centres[static_cast<std::size_t>(nearest[measured[i]])].data();
  }
  nearest_centre_variants::own_centre_distances_with(search.variant, own_rows, own, measures, search.variables,
                                                     own_distance);
  long computed = measures;

  int pairs = 0;
  const float* pair_rows[SPAN * MAX_CLUSTERS];
  const float* pair_centres[SPAN * MAX_CLUSTERS];
  std::int16_t pair_centre[SPAN * MAX_CLUSTERS];
  int pending[SPAN];
  double pending_own[SPAN];
  int pending_pairs[SPAN];  // the number of each pending respondent's candidates
  int pendings = 0;
  for (int i = 0; i < measures; ++i) {
    const int n = measured[i];
    const int a = nearest[n];
    double* bound = bounds + n * k;
    const double own_squared = own_distance[i];
    if (!std::isfinite(own_squared)) {
      full[fulls++] = n;
      continue;
    }
    // At least the true distance to the own centre; another centre whose true distance exceeds
    // it is computed farther (strictly) than the own centre, so it can be neither nearer nor tied.
    const double reach = at_least(own_squared);
    if (search.kind == BoundKind::ONE_FOR_ALL) {
      if (bound[0] > reach || moves.nearest_other[static_cast<std::size_t>(a)] > 2.0 * reach) {
        distance[n] = own_squared;
      } else {
        full[fulls++] = n;
      }
      continue;
    }
    int candidates = 0;
    std::int16_t candidate[MAX_CLUSTERS];
    for (int c = 0; c < k; ++c) {
      if (c == a) continue;
      const auto u = static_cast<std::size_t>(c);
      if (bound[c] > reach || moves.apart[static_cast<std::size_t>(a)][u] > 2.0 * reach) continue;
      candidate[candidates++] = static_cast<std::int16_t>(c);
    }
    bound[a] = at_most(own_squared);
    if (candidates == 0) {
      distance[n] = own_squared;
    } else if (candidates >= few_enough) {
      full[fulls++] = n;
    } else {
      for (int j = 0; j < candidates; ++j) {
        pair_rows[pairs] = rows[n];
        pair_centres[pairs] = centres[static_cast<std::size_t>(candidate[j])].data();
        pair_centre[pairs] = candidate[j];
        ++pairs;
      }
      pending[pendings] = n;
      pending_own[pendings] = own_squared;
      pending_pairs[pendings] = candidates;
      ++pendings;
    }
  }

  double pair_distance[SPAN * MAX_CLUSTERS];
  nearest_centre_variants::own_centre_distances_with(search.variant, pair_rows, pair_centres, pairs, search.variables,
                                                     pair_distance);
  computed += pairs;
  // The nearest among the own centre and the candidates, as the full search's scan would find
  // it: the centres ruled out are farther than the own centre, so they change nothing. A
  // not-a-number distance would make the scan's answer depend on what it met first: such a
  // respondent is searched fully.
  int at = 0;
  for (int i = 0; i < pendings; ++i) {
    const int n = pending[i];
    int best = nearest[n];
    double best_distance = pending_own[i];
    bool plain = true;
    for (int j = at; j < at + pending_pairs[i]; ++j) {
      const double d = pair_distance[j];
      const int c = pair_centre[j];
      if (std::isnan(d)) plain = false;
      bounds[n * k + c] = at_most(d);
      if (d < best_distance || (d == best_distance && c < best)) {
        best = c;
        best_distance = d;
      }
    }
    at += pending_pairs[i];
    if (!plain) {
      full[fulls++] = n;
      continue;
    }
    nearest[n] = static_cast<std::int16_t>(best);
    distance[n] = best_distance;
  }
  return computed + search_fully(search, rows, full, fulls, nearest, distance, bounds);
}

}  // namespace

long bounded_nearest_centres(const BoundedSearch& search, const float* values, int count, int stride,
                             std::int16_t* nearest, double* distance, double* bounds) {
  long computed = 0;
  for (int first = 0; first < count; first += SPAN) {
    computed += bounded_span(search, values + static_cast<std::ptrdiff_t>(first) * stride,
                             std::min(SPAN, count - first), stride, nearest + first, distance + first,
                             bounds + static_cast<std::ptrdiff_t>(first) * search.k);
  }
  return computed;
}

}  // namespace korvan
