" Vim with ALE against the real `muro-host --lsp`: the linter definitions
" that docs/editors.md gives (byte columns through initialization_options),
" :ALECodeAction's request over the chosen lines, the action chosen as a
" user would type its number. Each case works in a buffer of its own and
" writes what came of it to a file of the result folder, which the test then
" compares with lsp_expected/:
"   vim -es -N -u NONE -i NONE -S ale_lsp_test.vim RESULTS
"   utf8.txt        a UTF-8 buffer, characters outside the BMP among them;
"   shift_jis.txt   the bytes of a Shift-JIS file saved after the action,
"                   its last line without a line break;
"   stale_edit.txt  the buffer edited between the request and the apply:
"                   ALE applies an edit whatever version it is for, so
"                   this one holds what that makes of the user's text;
"   diagnostics.txt a rule file's problem seen, then cleared once fixed;
"   long_range.txt  4,000 lines converted by one action.
" Exits non-zero when a step fails.
set encoding=utf-8
scriptencoding utf-8
set nomore noswapfile hidden
let s:results = fnamemodify(argv(0), ':p')
set runtimepath^=/usr/share/vim-ale
runtime plugin/ale.vim
let g:ale_lint_on_text_changed = 'never'
let g:ale_lint_on_enter = 0
" ALE runs no linter for text files unless told to; Vim reads *.cfg files
" as filetype cfg.
let g:ale_linters = {'text': ['vizuzi'], 'cfg': ['vizuzi']}

function! s:Fail(why) abort
  call writefile(['ale_lsp_test: ' . a:why], '/dev/stderr')
  cquit 1
endfunction

let s:dir = tempname()
call mkdir(s:dir, 'p')
call writefile(["cm \u2192 inch\t/2.54\t%.2f in", "halve\t/0", "double\t*2\t%.0f"], s:dir . '/rules.cfg')

let s:linter = {
\   'name': 'vizuzi',
\   'lsp': 'stdio',
\   'executable': 'muro-host',
\   'command': '%e --lsp',
\   'project_root': {buffer -> fnamemodify(bufname(buffer), ':p:h')},
\   'initialization_options': {'positionEncoding': 'utf-8', 'rules': s:dir . '/rules.cfg'},
\}
call ale#linter#Define('text', s:linter)
call ale#linter#Define('cfg', s:linter)

" A buffer for `name` in the test's folder, its lines `lines` when given.
function! s:Open(name, lines, ...) abort
  execute 'edit ' . get(a:000, 0, '') . ' ' . fnameescape(s:dir . '/' . a:name)
  if &filetype is# ''
    set filetype=text
  endif
  if !empty(a:lines)
    call setline(1, a:lines)
  endif
endfunction

" The pick ALE asks for: the number of the action titled s:wanted.
runtime autoload/ale/util.vim
function! ale#util#Input(message, value, ...) abort
  let s:picked = 1
  for l:line in split(a:message, "\n")
    if l:line =~# '^\d\+) ' . escape(s:wanted, '\.*[]~') . '$'
      return matchstr(l:line, '^\d\+')
    endif
  endfor
  call s:Fail('no action ' . s:wanted . ' among: ' . a:message)
endfunction

" :ALECodeAction over lines `first` to `last` for the action titled
" `wanted`; `Meanwhile` runs after the request went and before the answer
" is taken in.
function! s:Apply(first, last, wanted, ...) abort
  let s:wanted = a:wanted
  let s:picked = 0
  call setpos("'<", [0, a:first, 1, 0])
  call setpos("'>", [0, a:last, len(getline(a:last)), 0])
  call ale#codefix#Execute(1)
  if a:0
    call a:1()
  endif
  for l:i in range(1200)
    if s:picked
      break
    endif
    sleep 50m
  endfor
  if !s:picked
    call s:Fail('no code actions came for ' . a:wanted)
  endif
endfunction

function! s:WriteResult(name, lines) abort
  call writefile(a:lines, s:results . '/' . a:name)
endfunction

" A UTF-8 buffer: the edit's columns in bytes past the '𝟘'.
call s:Open('doc.txt', ['lengths', '120', "日本 text", '240', "250 \U0001D7D8"])
call s:Apply(1, 5, "cm \u2192 inch: 120 \u2192 47.24 in")
call s:WriteResult('utf8.txt', getline(1, '$'))

" A Shift-JIS file decoded on reading and written back in Shift-JIS: its
" Japanese heading must come back byte for byte. 'nofixeol' keeps its last
" line without a line break, as the file had it.
let s:sjis = s:dir . '/sjis.txt'
call writefile(["\x8c\xa9\x90\xcf\x8f\x91 (cm)", '120', "\x92\xb7\x82\xb3 45", '240'], s:sjis, 'b')
call s:Open('sjis.txt', [], '++enc=cp932')
setlocal nofixeol
if &fileencoding isnot# 'cp932' || getline(1) isnot# "見積書 (cm)"
  call s:Fail('the Shift-JIS file was not decoded: ' . &fileencoding . ' ' . getline(1))
endif
call s:Apply(1, 4, "cm \u2192 inch: 120 \u2192 47.24 in")
write
call writefile(readfile(s:sjis, 'b'), s:results . '/shift_jis.txt', 'b')

" The user types a line while the answer is on its way. ALE does not look
" at the version in documentChanges: the edit, made for the lines before
" the typing, is applied to the lines after it. The connection is up since
" the first case, so the request goes at once, before the typing.
function! s:TypeLine() abort
  call append(0, 'typed meanwhile')
endfunction
call s:Open('stale.txt', ['lengths', '120', '240'])
call s:Apply(1, 3, "cm \u2192 inch: 120 \u2192 47.24 in", function('s:TypeLine'))
call s:WriteResult('stale_edit.txt', getline(1, '$'))

" A rule file opened with a problem: the diagnostic in ALE's own store, and
" none once the line is fixed in the buffer and linted again.
function! s:Shown(buffer) abort
  let l:types = {'E': 'error', 'W': 'warning', 'I': 'information'}
  return map(copy(ale#engine#GetLoclist(a:buffer)),
  \          {_, d -> 'line ' . d.lnum . ' ' . l:types[d.type] . ': ' . d.text})
endfunction
function! s:LintUntil(buffer, wanted_empty) abort
  ALELint
  for l:i in range(200)
    if empty(s:Shown(a:buffer)) == a:wanted_empty
      return
    endif
    sleep 50m
  endfor
  call s:Fail('the rule file has ' . string(s:Shown(a:buffer)))
endfunction
call writefile(['; lengths', "cm \u2192 inch\t/0\t%.2f in"], s:dir . '/units.cfg')
call s:Open('units.cfg', [])
let s:cfg = bufnr('')
call s:LintUntil(s:cfg, 0)
let s:seen = map(s:Shown(s:cfg), '"opened: " . v:val')
call setline(2, "cm \u2192 inch\t/2.54\t%.2f in")
call s:LintUntil(s:cfg, 1)
call s:WriteResult('diagnostics.txt', s:seen + ['fixed: no diagnostics'])

" 4,000 numeric lines converted by one action, the last one too.
call s:Open('long.txt', map(range(1, 4000), 'string(v:val)'))
call s:Apply(1, 4000, "double: 1 \u2192 2")
let s:summary = line('$') . ' lines, each doubled; the last: ' . getline('$')
for s:i in range(1, line('$'))
  if getline(s:i) isnot# string(2 * s:i)
    let s:summary = 'line ' . s:i . ' is ' . getline(s:i)
    break
  endif
endfor
call s:WriteResult('long_range.txt', [s:summary])
qall!
