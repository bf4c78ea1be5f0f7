"""costs: the route planner's cost model written again from its description: link costs of six
criteria over nine road columns, turn costs by angle band and region mode, admissibility
(criterion 32's bars, avoid options, one-way codes, turn bans, blocked links) and avoid levels.
Costs are exact integers; a mark holds at most MARK_MAX (saturated sums stay there)."""

TABLE = [
    [-38, -26, 0, 38, 88, 153, 230, 1280, 12800],  # 1 recommended (also no bit)
    [-64, -26, 0, 38, 88, 153, 230, 1280, 12800],  # 2 expressway first
    [13, 0, 0, 0, 0, 0, 0, 128, 1280],  # 4
    [0, 0, 0, 0, 0, 0, 0, 128, 1280],  # 8 shortest
    [18, 23, 30, 36, 46, 61, 93, 1000, 10000],  # 16 least toll
    [0, 0, 0, 0, 0, 0, 0, 0, 1280],  # 32
]
MARK_MAX = 8388607


def row(criterion):
    for r, bit in enumerate((1, 2, 4, 8, 16, 32)):
        if criterion & bit:
            return r
    return 0


def column(link):
    return 8 if link.kind == 5 else link.road_class


def saturate(v):
    return max(0, min(v, MARK_MAX))


def link_cost(link, criterion, toll_flag=0, avoid_level=0, metres=None):
    """The cost of driving the link, or `metres` of it."""
    length = (link.length if metres is None else metres) << avoid_level
    v = TABLE[row(criterion)][column(link)] * length
    cost = v >> 5 if criterion & 16 else length + (v >> 7)
    if toll_flag and not criterion & 32 and link.toll:
        cost *= 3
    return saturate(cost)


def scaled_penalty(p, kind, criterion):
    col = 8 if kind == 5 else 3
    v = TABLE[row(criterion)][col] * p
    return v >> 5 if criterion & 16 else p + (v >> 7)


def heading_at_far(entry, link):
    """Degrees from the entry's far node into its link."""
    return 2 * (link.h_start if entry.dir else link.h_end)


def heading_at_near(entry, link):
    return 2 * (link.h_end if entry.dir else link.h_start)


def turn_cost(arrival, arrival_link, departure, departure_link, criterion, region=0):
    """The turn at the far node of `arrival` (an entry listed where the car comes from) onto
    `departure` (an entry listed at the turn's node)."""
    if criterion & 8 or criterion & 32 or region == 3:
        return 0
    h1 = heading_at_far(arrival, arrival_link)
    h2 = heading_at_near(departure, departure_link)
    back = h1 - 180
    if back < 0:
        back += 360
    a = h2 - back
    if a < 0:
        a += 360
    penalty = 0
    side = (45 < a < 135) if region == 0 else (225 <= a <= 315) if region == 1 else False
    if side:
        major = arrival_link.road_class <= 1 and departure_link.road_class <= 1
        penalty = 0 if major else (45 if criterion & 16 else 50)
    if 135 <= a < 225:
        penalty = 90 if criterion & 16 else 100
    if penalty == 0:
        return 0
    if criterion & 16:
        return penalty
    return max(0, scaled_penalty(penalty, arrival_link.kind, criterion))


def direction_open(forward, entry, link):
    if link.code == 0:
        return True
    if link.code == 3:
        return False
    if link.code == 1:
        return entry.dir == (0 if forward else 1)
    return entry.dir == (1 if forward else 0)


def admissible(cell, entry, criterion, options, from_node, prev_node, avoid_level, forward=True):
    """Whether the entry's link may be entered from from_node (coming from prev_node)."""
    link = cell.links[entry.link]
    if criterion & 32:
        return not (link.w1 >> 4) & 1 and link.attr_low != 3
    node = cell.nodes[from_node] if from_node else None
    if options & 1 and link.toll:
        return False
    if options & 2 and node is not None and node.type == 4:
        return False
    if not direction_open(forward, entry, link):
        return False
    if node is not None and prev_node and from_node in cell.bans:
        if forward:
            banned = (cell.nodes[prev_node].number, entry.far)
        else:
            banned = (cell.nodes[entry.far].number, prev_node)
        if banned in cell.bans[from_node]:
            return False
    return avoid_level != 7
