"""oracle: least-cost routes on one level of a card's route network, with networkx.

The graph's nodes are directed links: ("i", cell, entry) stands for driving the link of a
node-link entry from the node that lists it. Entering an item costs its link; going on from an
item at its far node adds the turn onto the next item, except at a border node, where the
route continues without a turn at the counterpart node in the neighbouring cell. Seeds (the
first items of a leg) cost their link alone. The start and end rules (where a leg begins and
ends on its links) are the planner's, written again here. A leg that begins on a link (not at a
node) pays only the metres from its foot to the link's end it drives to, one that ends on a link
only those up to the foot; a place on a link is (cell, link, tail), tail the metres from the
foot to the link's end node, which the caller measures on the link's shape."""
import heapq

import networkx as nx

import costs
import routenet

AT_NODE = 1000  # map units: a point this near an end node of its link is at the node


def point_distance(ax, ay, bx, by):
    """The map database's integer distance (larger difference decides the shift)."""
    dx, dy = abs(bx - ax), abs(by - ay)
    m = max(dx, dy)
    s = 0 if m < 1 << 15 else 5 if m < 1 << 20 else 10 if m < 1 << 25 else 15 if m < 1 << 30 else 20
    dx >>= s
    dy >>= s
    import math
    return math.isqrt(dx * dx + dy * dy) << s


class LevelGraph:
    """Items and moves of one level under one criterion, options and avoided links."""

    def __init__(self, net, level, criterion, options=0, toll_flag=0, avoided=(), region=0):
        self.net, self.level, self.criterion = net, level, criterion
        self.options, self.toll_flag, self.region = options, toll_flag, region
        self.cells = net.cells[level]
        slot = {1: 0, 2: 1, 4: 2, 5: 3}[level]
        self.avoid = {}
        for a in avoided:  # {cells: [4], links: [4], level, direction}
            cell = a["cells"][slot]
            if level >= 4 and cell in (0, 0xFFFFFFFF):
                x0, y0, x1, y1 = routenet.cell_rect(a["cells"][1])
                cell = routenet.cell_at(level, (x0 + x1) // 2, (y0 + y1) // 2)
            c = self.cells.get(cell)
            if c is None:
                continue
            for e in c.entries[1:]:
                if e.link == a["links"][slot] and (a["direction"] == 2 or e.dir == a["direction"]):
                    self.avoid[(cell, e.index)] = a["level"] & 7
        self.graph = nx.DiGraph()
        for cid, c in self.cells.items():
            for e in c.entries[1:]:
                self._moves(cid, c, e)

    def item_cost(self, cid, index):
        c = self.cells[cid]
        return costs.link_cost(c.links[c.entries[index].link], self.criterion, self.toll_flag,
                               self.avoid.get((cid, index), 0))

    def part_metres(self, cid, index, place, to_foot):
        """Metres an item drives of its link to (to_foot) or from the foot at place."""
        c = self.cells[cid]
        e = c.entries[index]
        length = c.links[e.link].length
        tail = max(0, min(length, place[2]))
        head = length - tail
        # Direction 0: the item drives the link from its start node.
        return (head if e.dir == 0 else tail) if to_foot else (tail if e.dir == 0 else head)

    def part_cost(self, cid, index, metres):
        c = self.cells[cid]
        return costs.link_cost(c.links[c.entries[index].link], self.criterion, self.toll_flag,
                               self.avoid.get((cid, index), 0), metres)

    def between_cost(self, cid, index, start, end):
        """Start and end on the item's link: the cost of driving from one foot to the other,
        or None when the item drives away from the end."""
        length = self.cells[cid].links[self.cells[cid].entries[index].link].length
        s = length - max(0, min(length, start[2]))
        t = length - max(0, min(length, end[2]))
        ahead = t >= s if self.cells[cid].entries[index].dir == 0 else t <= s
        return self.part_cost(cid, index, abs(t - s)) if ahead else None

    def on_link(self, cid, index, place):
        return place is not None and place[0] == cid and \
            self.cells[cid].entries[index].link == place[1]

    def enterable(self, cid, e, from_node, prev_node):
        return costs.admissible(self.cells[cid], e, self.criterion, self.options, from_node,
                                prev_node, self.avoid.get((cid, e.index), 0))

    def _moves(self, cid, c, e):
        far = c.nodes[e.far]
        src = ("i", cid, e.index)
        if far.border:
            ocell, onode = c.continuation.get(e.far, (0, 0))
            o = self.cells.get(ocell)
            if o is None or not 1 <= onode < len(o.nodes):
                return
            for f in o.node_entries(onode):
                if self.enterable(ocell, f, onode, 0):
                    self.graph.add_edge(src, ("i", ocell, f.index),
                                        weight=self.item_cost(ocell, f.index))
            return
        link = c.links[e.link]
        for f in c.node_entries(e.far):
            if not self.enterable(cid, f, e.far, e.near):
                continue
            turn = costs.turn_cost(e, link, f, c.links[f.link], self.criterion, self.region)
            self.graph.add_edge(src, ("i", cid, f.index),
                                weight=costs.saturate(turn + self.item_cost(cid, f.index)))

    # ---- leg ends ----

    def node_seeds(self, cid, n):
        """The items a start at a node seeds: its admissible entries and, at a border node, the
        counterpart's in the neighbouring cell."""
        c = self.cells[cid]
        out = [(cid, f.index) for f in c.node_entries(n) if self.enterable(cid, f, n, 0)]
        if c.nodes[n].border:
            ocell, onode = c.continuation.get(n, (0, 0))
            o = self.cells.get(ocell)
            if o is not None and 1 <= onode < len(o.nodes):
                out += [(ocell, f.index) for f in o.node_entries(onode)
                        if self.enterable(ocell, f, onode, 0)]
        return out

    def start_seeds(self, cid, link, foot, previous=None):
        """Seeds of a leg starting on (cid, link) at foot; previous: None for a first leg, else
        {"at_node": bool, "last_point": (x, y), "last_end": (x, y)} of the leg before."""
        c = self.cells[cid]
        a, b = c.link_entries(link)
        lk = c.links[link]
        any_way = bool(self.criterion & 32)
        fwd = a if a is not None and (any_way or costs.direction_open(True, a, lk)) else None
        bwd = b if b is not None and (any_way or costs.direction_open(True, b, lk)) else None
        start = a.near if a is not None else b.far
        end = b.near if b is not None else a.far
        if fwd is None and bwd is None:
            return []
        frm, to = (end, start) if fwd is None else (start, end)
        na, nb = c.nodes[frm], c.nodes[to]
        d1 = point_distance(na.x, na.y, foot[0], foot[1])
        d2 = point_distance(nb.x, nb.y, foot[0], foot[1])

        def at(n):
            return ("node", n)

        prev_at = previous is not None and previous["at_node"]
        if fwd is not None and bwd is not None:
            if prev_at:
                return at(frm if (na.x, na.y) == previous["last_point"] else to)
            if d1 < AT_NODE and d1 <= d2:
                return at(frm)
            if d2 < AT_NODE:
                return at(to)
            if previous is not None:
                back = previous["last_end"] == (na.x, na.y)
                return [(cid, (bwd if back else fwd).index)]
            return [(cid, fwd.index), (cid, bwd.index)]
        if prev_at:
            return at(frm if (na.x, na.y) == previous["last_point"] else to)
        if d2 < d1 and d2 < AT_NODE:
            return at(to)
        if d1 < AT_NODE:
            return at(frm)
        return [(cid, (fwd or bwd).index)]

    def end_targets(self, cid, link, foot):
        """The end rules: ("node", x, y) for an end at a node, else ("link", cid, link)."""
        c = self.cells[cid]
        first = next(e for e in c.entries[1:] if e.link == link)
        na, nb = c.nodes[first.near], c.nodes[first.far]
        d1 = point_distance(na.x, na.y, foot[0], foot[1])
        d2 = point_distance(nb.x, nb.y, foot[0], foot[1])
        if d1 < AT_NODE and d2 >= d1:
            return ("node", na.x, na.y)
        if d2 < AT_NODE:
            return ("node", nb.x, nb.y)
        return ("link", cid, link)

    # ---- searches ----

    def goal_items(self, goal):
        """The items whose driving reaches the goal: over the end link, or into the end node."""
        if goal[0] == "link":
            c = self.cells[goal[1]]
            return [(goal[1], e.index) for e in c.entries[1:] if e.link == goal[2]]
        out = []
        for cid, c in self.cells.items():
            n = c.at_point.get((goal[1], goal[2]))
            if n:
                out += [(cid, e.index) for e in c.entries[1:] if e.far == n]
        return out

    def optimum(self, seeds, goal, cells=None, behind=None, start=None, end=None):
        found = self.optimum_path(seeds, goal, cells, behind, start, end)
        return None if found is None else found[0]

    def optimum_path(self, seeds, goal, cells=None, behind=None, start=None, end=None):
        """The least cost from the seeds (items) to the goal within the cells (all when None);
        None when unreachable. behind: the start item when the start and end lie on one
        one-way link with the end behind the start: it is no goal until the route comes back
        round to it. start, end: the places of a leg that begins (ends) on its link, whose seeds
        (goal items) then cost only the part driven. The cost and the items of the route, or
        None."""
        g = self.graph
        added = []

        def edge(u, v, w):
            g.add_edge(u, v, weight=w)
            added.append((u, v))

        goal_items = self.goal_items(goal)
        partial_end = end is not None and goal[0] == "link"
        if partial_end:
            behind = None  # a seed is a goal only where it drives towards the end's foot
        for cid, index in seeds:
            item = ("i", cid, index)
            if item not in g:
                g.add_node(item)
            if start is not None and self.on_link(cid, index, start):
                first = self.part_cost(cid, index, self.part_metres(cid, index, start, False))
            else:
                first = self.item_cost(cid, index)
            if behind is not None and (cid, index) == behind:
                # Its copy starts the route; the item itself is reached only round the loop.
                edge("SRC", "SEED", first)
                for w, attrs in list(g[item].items()):
                    edge("SEED", w, attrs["weight"])
            else:
                edge("SRC", item, first)
            if partial_end and (cid, index) in goal_items:
                if start is not None and self.on_link(cid, index, start):
                    between = self.between_cost(cid, index, start, end)
                    if between is not None:
                        edge("SRC", "GOAL", min(between, g["SRC"].get("GOAL", {}).get(
                            "weight", between)))
                else:
                    edge("SRC", ("e", cid, index),
                         self.part_cost(cid, index, self.part_metres(cid, index, end, True)))
        for cid, index in goal_items:
            item = ("i", cid, index)
            if not partial_end:
                edge(item, "GOAL", 0)
                continue
            # Arrivals over the end link pay the part up to the foot instead of the whole.
            whole = self.item_cost(cid, index)
            part = self.part_cost(cid, index, self.part_metres(cid, index, end, True))
            for u, _, attrs in list(g.in_edges(item, data=True)):
                if not isinstance(u, str):
                    edge(u, ("e", cid, index), attrs["weight"] - whole + part)
            edge(("e", cid, index), "GOAL", 0)
        # Outside the cells an item is unreachable: its edges weigh nothing (None hides them).
        # The same search as on the graph's view of the cells, without the view's filter on
        # every neighbour of every node searched (most of the oracle's time).
        if cells is None:
            weight = "weight"
        else:
            def weight(u, v, attrs):
                return attrs["weight"] if isinstance(v, str) or v[1] in cells else None
        try:
            cost, path = nx.single_source_dijkstra(g, "SRC", "GOAL", weight=weight)
            return cost, [v[1:] if v != "SEED" else behind for v in path[1:-1]]
        except (nx.NetworkXNoPath, nx.NodeNotFound):
            return None
        finally:
            g.remove_edges_from(added)
            for v in ["SRC", "SEED", "GOAL"] + [("e", c, i) for c, i in goal_items]:
                if v in g:
                    g.remove_node(v)

    def route_cost(self, items, start=None, end=None):
        """The cost of a route given as items in driving order: the links, and the turns between
        them except where a border is crossed; the first item from the foot at start and the
        last up to the foot at end, when they lie on those links."""
        total = 0
        last = len(items) - 1
        for k, (cid, index) in enumerate(items):
            from_foot = k == 0 and start is not None and self.on_link(cid, index, start)
            to_foot = k == last and end is not None and self.on_link(cid, index, end)
            if from_foot and to_foot and self.between_cost(cid, index, start, end) is not None:
                total += self.between_cost(cid, index, start, end)
            elif from_foot:
                total += self.part_cost(cid, index, self.part_metres(cid, index, start, False))
            elif to_foot:
                total += self.part_cost(cid, index, self.part_metres(cid, index, end, True))
            else:
                total += self.item_cost(cid, index)
            if k == 0:
                continue
            pcid, pindex = items[k - 1]
            if pcid != cid:
                continue
            c = self.cells[cid]
            p, e = c.entries[pindex], c.entries[index]
            if c.nodes[p.far].border:
                continue
            total += costs.turn_cost(p, c.links[p.link], e, c.links[e.link], self.criterion,
                                     self.region)
            total = costs.saturate(total)
        return costs.saturate(total)

    def item_of(self, cid, link, direction):
        """The item of a route record: the link's entry at the node its driving starts from."""
        a, b = self.cells[cid].link_entries(link)
        e = b if direction else a
        return None if e is None else (cid, e.index)
