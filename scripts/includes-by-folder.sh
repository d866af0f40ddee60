#!/usr/bin/env bash
# Include-by-folder change for kxNoteCore: run at the root of a checkout (or give it as
# the first argument). Idempotent: a second run changes nothing; run it again after
# other branches merge and it rewrites only what is new.
#
#   bash scripts/includes-by-folder.sh [repo]
#
# 1. Moves what several subsystems share out of frame/ and tree/ into common/ (git mv):
#    export macro header, usage-event catalogue, custom menu entry, drag formats.
# 2. Rewrites every  #include "kxfoo.h"  of a header of the repository (library, host,
#    server, demo, tests/support, bench, fuzz) to its folder path ("views/kxfoo.h"),
#    and the <header> of the designer form's custom widgets the same way.
# 3. CMake: only the project root (and the generated-files folder) on the public include
#    path; the installed headers keep their folders, and the installed package still
#    offers the frame's and host's headers by bare name to an existing host.
# Prints every file it changes; exits 1 (changing nothing of step 2) on a header name
# that two folders share, and says "check by hand:" for a CMake line a merge reworded
# so that it was not rewritten.
#
# To apply on main after merging every branch:
#   cd <main checkout> && git status            # clean
#   bash scripts/includes-by-folder.sh
#   cmake -S . -B build && cmake --build build -j6 && (cd build && ctest -j4)
#   git add -A && git commit -m "Includes say where a header lives ..."
# The shared files are moved with git mv (history follows them); the rest are edits.
# The layering test (tst_kxlayering) then reads common/ as its own layer.
set -euo pipefail
repo=$(cd "${1:-.}" && pwd)
cd "$repo"
[ -f frame/kxnotecoreframe.h ] && [ -d host ] || { echo "not a kxNoteCore checkout: $repo" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 2; }

# ---- 1. what several subsystems share goes to common/
mkdir -p common
for f in frame/kxnotecore_global.h frame/kxnoteeventcatalogue.h frame/kxnoteeventcatalogue.cpp \
         frame/kxcustomaction.h frame/kxcustomaction.cpp tree/kxnotedragformats.h tree/kxnotedragformats.cpp; do
  dest=common/$(basename "$f")
  if [ -e "$f" ] && [ ! -e "$dest" ]; then
    git mv "$f" "$dest"
    echo "moved $f -> $dest"
  fi
done

python3 - "$repo" <<'PY'
import os, re, sys
repo = sys.argv[1]
os.chdir(repo)

def read(p):
    with open(p, encoding='utf-8') as f:
        return f.read()

def write(p, s, old):
    if s != old:
        with open(p, 'w', encoding='utf-8') as f:
            f.write(s)
        print('changed', p)

# ---- CMake for common/
common_cmake = '''# What several subsystems share: the export macro, the usage-event catalogue, the
# custom menu entry and the drag formats between the tree and the lists.
target_sources(kxNoteCore PRIVATE
  kxnoteeventcatalogue.cpp
  kxcustomaction.cpp
  kxnotedragformats.cpp
)
set_property(TARGET kxNoteCore APPEND PROPERTY KX_PUBLIC_HEADERS
  ${CMAKE_CURRENT_SOURCE_DIR}/kxnotecore_global.h
  ${CMAKE_CURRENT_SOURCE_DIR}/kxcustomaction.h
)
'''
if not os.path.exists('common/CMakeLists.txt'):
    write('common/CMakeLists.txt', common_cmake, '')

def drop_lines(path, patterns):
    if not os.path.exists(path):
        return
    old = read(path)
    s = old
    for pat in patterns:
        s = re.sub(r'(?m)^[ \t]*' + pat + r'[ \t]*\n', '', s)
    write(path, s, old)

drop_lines('frame/CMakeLists.txt', [r'kxcustomaction\.cpp', r'kxnoteeventcatalogue\.cpp',
                                    r'\$\{CMAKE_CURRENT_SOURCE_DIR\}/kxnotecore_global\.h',
                                    r'\$\{CMAKE_CURRENT_SOURCE_DIR\}/kxcustomaction\.h'])
drop_lines('tree/CMakeLists.txt', [r'kxnotedragformats\.cpp'])

# The top level adds common/ first.
p = 'CMakeLists.txt'
old = read(p)
s = re.sub(r'foreach\(dir ((?:(?!common)[a-z ])+)\)', lambda m: 'foreach(dir common ' + m.group(1) + ')', old, count=1)
write(p, s, old)

# kxNoteCore: the project root and the generated form's folder; installed, the root of
# the installed headers plus the frame's and common folders for hosts that include by name.
p = 'cmake/KxNoteCoreTarget.cmake'
old = read(p)
s = re.sub(r'(?m)^[ \t]*\$<BUILD_INTERFACE:\$\{PROJECT_SOURCE_DIR\}/(frame|store|service|tree|views|common)>[ \t]*\n', '', old)
if '$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>' not in s:
    s = s.replace('target_include_directories(kxNoteCore PUBLIC\n',
                  'target_include_directories(kxNoteCore PUBLIC\n  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>\n', 1)
s = s.replace('  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore>)',
              '  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore>\n'
              '  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/frame>\n'
              '  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/common>)', 1)
write(p, s, old)

p = 'host/CMakeLists.txt'
old = read(p)
s = old.replace('  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>\n', '  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>\n', 1)
s = s.replace('  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore>)',
              '  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore>\n'
              '  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/host>)', 1)
write(p, s, old)

for p, target in (('server/CMakeLists.txt', 'kxNoteServerLib'), ('fuzz/CMakeLists.txt', 'kxFuzzSupport'),
                  ('tests/support/CMakeLists.txt', 'kxTestSupport')):
    if os.path.exists(p):
        old = read(p)
        s = old.replace('target_include_directories(%s PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})' % target,
                        'target_include_directories(%s PUBLIC ${PROJECT_SOURCE_DIR})' % target)
        write(p, s, old)

# Installed headers keep the folder they have in the source tree.
p = 'cmake/KxNoteCoreInstall.cmake'
old = read(p)
s = old.replace('''    install(FILES ${_h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore)''',
'''    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_h})
    get_filename_component(_dir ${_rel} DIRECTORY)
    install(FILES ${_h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/${_dir})''')
write(p, s, old)

# README: the layout table names common/.
p = 'README.md'
if os.path.exists(p):
    old = read(p)
    s = old.replace('| `frame/` | the exported frame, its form, small widgets, usage-event catalogue |',
                    '| `frame/` | the exported frame, its form, small widgets |', 1)
    if '| `common/` |' not in s:
        s = s.replace('| `frame/` | the exported frame, its form, small widgets |',
                      '| `frame/` | the exported frame, its form, small widgets |\n'
                      '| `common/` | what several subsystems share: export macro, usage-event catalogue, '
                      'custom menu entry, drag formats |', 1)
    write(p, s, old)

# ---- 2. includes by folder
roots = ['host', 'common', 'frame', 'store', 'service', 'tree', 'views', 'ui', 'server', 'demo',
         'tests', 'bench', 'fuzz']
skip_dirs = {'corpus', 'fixtures', 'node_modules', 'editor', 'icons'}
headers = {}
sources = []
for root in roots:
    if not os.path.isdir(root):
        continue
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x not in skip_dirs and not x.startswith('.')]
        for f in files:
            path = os.path.join(d, f).replace(os.sep, '/')
            if f.endswith(('.h', '.hpp')):
                headers.setdefault(f, []).append(path)
            if f.endswith(('.h', '.hpp', '.cpp', '.cc', '.ui')):
                sources.append(path)

include_re = re.compile(r'^(\s*#\s*include\s*")([^"/]+)(")', re.M)
form_re = re.compile(r'(<header>)([^<>/]+)(</header>)')
clashes = []
edits = {}
for src in sources:
    old = read(src)
    here = os.path.dirname(src)
    def resolve(m):
        name = m.group(2).strip()
        own = here + '/' + name
        if os.path.exists(own):
            target = own
        elif len(headers.get(name, [])) == 1:
            target = headers[name][0]
        elif name in headers:
            clashes.append('%s: "%s" is %s' % (src, name, ', '.join(headers[name])))
            return m.group(0)
        else:
            return m.group(0)          # Qt, the system, or a generated header
        return m.group(1) + target + m.group(3)
    pattern = form_re if src.endswith('.ui') else include_re
    s = pattern.sub(resolve, old)
    if s != old:
        edits[src] = (s, old)
if clashes:
    print('header names that two folders share (rename one, then run again):', file=sys.stderr)
    for c in sorted(set(clashes)):
        print('  ' + c, file=sys.stderr)
    sys.exit(1)
for src, (s, old) in sorted(edits.items()):
    write(src, s, old)

# What a merge may have reworded so that a step above did not apply: say so.
checks = [('cmake/KxNoteCoreTarget.cmake', r'PROJECT_SOURCE_DIR\}/(frame|store|service|tree|views)>'),
          ('host/CMakeLists.txt', r'BUILD_INTERFACE:\$\{CMAKE_CURRENT_SOURCE_DIR\}'),
          ('server/CMakeLists.txt', r'PUBLIC \$\{CMAKE_CURRENT_SOURCE_DIR\}'),
          ('fuzz/CMakeLists.txt', r'PUBLIC \$\{CMAKE_CURRENT_SOURCE_DIR\}'),
          ('tests/support/CMakeLists.txt', r'PUBLIC \$\{CMAKE_CURRENT_SOURCE_DIR\}'),
          ('frame/CMakeLists.txt', r'kxcustomaction|kxnoteeventcatalogue|kxnotecore_global'),
          ('tree/CMakeLists.txt', r'kxnotedragformats'),
          ('cmake/KxNoteCoreInstall.cmake', r'install\(FILES \$\{_h\} DESTINATION \$\{CMAKE_INSTALL_INCLUDEDIR\}/kxNoteCore\)')]
for p, pat in checks:
    if os.path.exists(p) and re.search(pat, read(p)):
        print('check by hand: %s still matches %s' % (p, pat), file=sys.stderr)
PY
echo "includes by folder: done"
