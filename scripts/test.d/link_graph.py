#!/usr/bin/env python3
"""Checks the link rules of docs/ARCHITECTURE.md on a graph that `cmake --graphviz` wrote.

Usage: link_graph.py PRESET GRAPH.dot

Prints each broken rule with the chain of links that breaks it, and exits with 1 when any rule
is broken (2 when the graph cannot be read).
"""
import collections
import re
import sys

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)", shape = (\w+) \];')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')

# A backend target: one per folder of src/platform/<system>, the same name on both systems.
BACKEND = re.compile(r"^qm_platform_")
# Libraries that put a backend together with the portable code on purpose: the product
# programs' platform, and the tests' links to the stand-ins' process launcher.
ASSEMBLIES = re.compile(r"^(qm_system_platform|qm_stand_in\w*)$")
# What the talk tool must not reach: the display, the network and the crypto libraries.
TALK_TOOL_FORBIDDEN = re.compile(r"x11|xtst|xext|curl|openssl|ssl|crypto", re.IGNORECASE)
SHELL = re.compile(r"^qm_platform_shell$")


def read_graph(path):
    labels, shapes, edges = {}, {}, collections.defaultdict(list)
    with open(path, encoding="utf-8") as graph:
        for line in graph:
            if match := NODE.match(line):
                labels[match[1]] = match[2]
                shapes[match[1]] = match[3]
            elif match := EDGE.match(line):
                if match[1] != match[2]:
                    edges[match[1]].append(match[2])
    return labels, shapes, edges


def chain_to(start, edges, shapes, wanted):
    """The shortest chain of links from start to a node for which wanted holds, or None. An edge
    to a program is an order of building (add_dependencies), not a link: it is not followed."""
    came_from = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node != start and wanted(node):
            chain = []
            while node is not None:
                chain.append(node)
                node = came_from[node]
            return list(reversed(chain))
        for target in edges[node]:
            if target not in came_from and shapes[target] != "egg":
                came_from[target] = node
                queue.append(target)
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    preset, path = sys.argv[1], sys.argv[2]
    try:
        labels, shapes, edges = read_graph(path)
    except OSError as error:
        print(f"The link graph of preset {preset} could not be read: {error}.", file=sys.stderr)
        return 2
    if not labels:
        print(f"The link graph of preset {preset} names no targets: {path}.", file=sys.stderr)
        return 2
    by_label = {label: node for node, label in labels.items()}
    # A graph whose links were not read would pass every rule: the driver must be seen to reach
    # the product platform.
    if "quillomead-driver" not in by_label or not chain_to(
            by_label["quillomead-driver"], edges, shapes,
            lambda node: labels[node] == "qm_system_platform"):
        print(f"The link graph of preset {preset} does not show quillomead-driver linking "
              f"qm_system_platform, so its links were not read: {path}.", file=sys.stderr)
        return 2
    broken = []

    def show(chain):
        return " -> ".join(labels[node] for node in chain)

    def is_backend(node):
        return bool(BACKEND.match(labels[node]))

    # Rule 1: no portable library reaches a backend.
    for node, label in sorted(labels.items(), key=lambda item: item[1]):
        portable = (label.startswith("qm_") and shapes[node] != "egg" and not BACKEND.match(label)
                    and not ASSEMBLIES.match(label))
        if portable and (chain := chain_to(node, edges, shapes, is_backend)):
            broken.append(f"The portable library {label} links a backend: {show(chain)}.")

    # Rule 2: the talk tool stays off the display, the network and crypto (Linux only).
    if "quillomead-talk" in by_label:
        chain = chain_to(by_label["quillomead-talk"], edges, shapes,
                         lambda node: bool(TALK_TOOL_FORBIDDEN.search(labels[node])))
        if chain:
            broken.append(f"quillomead-talk reaches X11, libcurl or OpenSSL: {show(chain)}.")
    elif preset.startswith("linux"):
        broken.append("The graph has no quillomead-talk, so its rule cannot be checked.")

    # Rule 3: the headless driver links no shell.
    chain = chain_to(by_label["quillomead-driver"], edges, shapes,
                     lambda node: bool(SHELL.match(labels[node])))
    if chain:
        broken.append(f"quillomead-driver links the shell: {show(chain)}.")

    for sentence in broken:
        print(f"link rule broken ({preset}): {sentence}", file=sys.stderr)
    if broken:
        print(f"The link rules of docs/ARCHITECTURE.md do not hold for preset {preset}.",
              file=sys.stderr)
        return 1
    print(f"The link rules hold for preset {preset} ({len(labels)} targets).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
