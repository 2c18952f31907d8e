#!/usr/bin/env python3
"""Name sweep: every name the design documents give in a section's
"Interfaces" and "Data model" paragraphs must exist in the code.

Usage: name_sweep.py DOCS_DIR [--allow FILE] [--tree DIR] [--verbose]

DOCS_DIR holds the design documents (*.md, headings "# <kind> <number>:
<title>"). Every identifier inside backticks in those two paragraphs of a
section is looked for, as a whole word, in the tree's source files (tests
excluded, comments stripped) and in the names the tree's token-pasting
macros make from their arguments (VESK_TABLE(T, ...) makes T_handler); a
name only a library's header declares does not count. Names listed in
the allow-list ("<number> <name>  # why") are reported apart and do not
fail the run. Exit status: 0 when nothing else is missing, 1 otherwise.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SECTION = re.compile(r'^# \w+ (\d+(?:\.\d+)*): ')
PARAGRAPH = re.compile(r'^\*\*([A-Za-z ,()/-]+)\*\*\s*$')
WANTED = ('Interfaces', 'Data model')
IDENT = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
SOURCE_EXT = ('.c', '.cc', '.cpp', '.h', '.hpp', '.py', '.sh', '.txt', '.cmake', '.in', '.mof', '.conf',
              '.reg', '.json', '.desc', '.xml', '.ini')
# Words of the language and of its library that are no names of their own.
NOT_NAMES = set('''
const char unsigned signed long short int void bool float double struct class enum union typedef static
extern inline virtual operator std string vector map list set pair size_t ssize_t uint8_t uint16_t
uint32_t uint64_t int8_t int16_t int32_t int64_t u_char u_short u_int u_long time_t pid_t true false
nullptr NULL this return if else for while do switch case default break continue new delete sizeof
auto template typename public private protected friend namespace using
'''.split())


def sections(docs):
    """(number, [span text, ...]) for every section of the documents."""
    out = []
    for name in sorted(os.listdir(docs)):
        if not name.endswith('.md'):
            continue
        cur, para = None, None
        with open(os.path.join(docs, name), encoding='utf-8') as f:
            for line in f:
                m = SECTION.match(line)
                if m:
                    cur = (m.group(1), [])
                    out.append(cur)
                    para = None
                    continue
                m = PARAGRAPH.match(line)
                if m:
                    para = m.group(1)
                    continue
                if line.startswith('#'):
                    para = None
                if cur and para in WANTED:
                    cur[1].extend(re.findall(r'`([^`]+)`', line))
    return out


def names_of(span):
    """The identifiers a backtick span names: without argument lists, index
    expressions, quoted texts, option flags and words of the language."""
    if span.lstrip().startswith('-'):
        return []
    text = re.sub(r'"[^"]*"', ' ', span)
    prev = None
    while prev != text:
        prev = text
        text = re.sub(r'\([^()]*\)', ' ', text)
        text = re.sub(r'\[[^\[\]]*\]', ' ', text)
        text = re.sub(r'<[^<>]*>', ' ', text)
    out = []
    for ident in IDENT.findall(text):
        if ident in NOT_NAMES or len(ident) < 3 or ident.startswith('0x'):
            continue
        out.append(ident)
    return out


def strip_comments(text):
    """C and C++ text without its comments (string literals kept)."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|("(?:\\.|[^"\\\n])*")', lambda m: m.group(1) or ' ', text,
                  flags=re.S)


def tree_files(tree):
    listed = subprocess.run(['git', '-C', tree, 'ls-files'], capture_output=True, text=True, check=True)
    for rel in listed.stdout.splitlines():
        if rel.startswith('tests/') or not (rel.endswith(SOURCE_EXT) or os.path.basename(rel) == 'CMakeLists.txt'):
            continue
        path = os.path.join(tree, rel)
        if os.path.isfile(path):
            yield rel, path


def macro_names(texts):
    """Names made by token pasting: for each function-like macro whose body
    pastes a parameter, the names its invocations make."""
    define = re.compile(r'#\s*define\s+([A-Za-z_]\w*)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)')
    macros = {}
    bodies = {}
    for text in texts:
        for m in define.finditer(text):
            params = [p.strip() for p in m.group(2).split(',')]
            bodies[m.group(1)] = (params, m.group(3))
            pasted = re.findall(r'((?:\w+\s*##\s*)+\w+)', m.group(3))
            if pasted:
                macros[m.group(1)] = (params, [re.sub(r'\s*##\s*', '##', p) for p in pasted])
    # A macro that hands its parameters on to a pasting macro makes that
    # macro's names too (VESK_TABLE(T, ...) calls VESK_TABLE_OPS(T, ...)).
    for _ in range(3):
        for outer, (params, body) in bodies.items():
            for inner, (inner_params, inner_pasted) in list(macros.items()):
                if inner == outer:
                    continue
                for m in re.finditer(r'\b' + inner + r'\s*\(([^()]*)\)', body):
                    args = [a.strip() for a in m.group(1).split(',')]
                    value = dict(zip(inner_params, args))
                    forwarded = ['##'.join(value.get(part, part) for part in pat.split('##')) for pat in inner_pasted]
                    if any(part in params for pat in forwarded for part in pat.split('##')):
                        own = macros.setdefault(outer, (params, []))[1]
                        for pat in forwarded:
                            if pat not in own:
                                own.append(pat)
    made = set()
    for name, (params, pasted) in macros.items():
        call = re.compile(r'\b' + name + r'\s*\(([^()]*)\)')
        for text in texts:
            for m in call.finditer(text):
                args = [a.strip() for a in m.group(1).split(',')]
                value = dict(zip(params, args))
                for p in pasted:
                    made.add(''.join(value.get(part, part) for part in p.split('##')))
    return made


def read_allow(path):
    allow = {}
    if not path or not os.path.exists(path):
        return allow
    with open(path, encoding='utf-8') as f:
        for line in f:
            body, _, why = line.partition('#')
            fields = body.split()
            if len(fields) >= 2:
                for n in fields[1:]:
                    allow[(fields[0], n)] = why.strip()
    return allow


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('docs')
    ap.add_argument('--tree', default=os.path.dirname(os.path.dirname(HERE)))
    ap.add_argument('--allow', default=os.path.join(HERE, 'name_sweep_allow.txt'))
    ap.add_argument('--verbose', action='store_true', help='also list the allowed absences')
    args = ap.parse_args()

    texts = []
    for rel, path in tree_files(args.tree):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        texts.append(strip_comments(text) if rel.endswith(('.c', '.cc', '.cpp', '.h', '.hpp')) else text)
    words = set()
    for t in texts:
        words.update(IDENT.findall(t))
    words |= macro_names(texts)

    allow = read_allow(args.allow)

    missing, allowed, checked = [], [], 0
    for number, spans in sections(args.docs):
        seen = set()
        for span in spans:
            for n in names_of(span):
                if n in seen:
                    continue
                seen.add(n)
                checked += 1
                if n in words:
                    continue
                (allowed if (number, n) in allow else missing).append((number, n))
    for number, n in missing:
        print('%s\t%s' % (number, n))
    if args.verbose:
        for number, n in allowed:
            print('%s\t%s\tallowed: %s' % (number, n, allow[(number, n)]))
    stale = sorted(k for k in allow if k not in set(allowed))
    for number, n in stale:
        print('%s\t%s\tin the allow-list but present (or no longer named)' % (number, n), file=sys.stderr)
    print('name sweep: %d names checked, %d missing, %d allowed, %d stale allow-list entries'
          % (checked, len(missing), len(allowed), len(stale)), file=sys.stderr)
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
