" Vim with ALE against the real `muro-host --lsp`: the linter definition
" that docs/editors.md gives (byte columns through initialization_options),
" :ALECodeAction's request over the marked lines, the action chosen as a
" user would type its number, and the buffer written to the result file
" that the test then compares:
"   vim -es -N -u NONE -i NONE -S ale_lsp_test.vim RESULT
" Exits non-zero when a step fails.
set encoding=utf-8
scriptencoding utf-8
set nomore noswapfile
let s:result = fnamemodify(argv(0), ':p')
set runtimepath^=/usr/share/vim-ale
runtime plugin/ale.vim
let g:ale_lint_on_text_changed = 'never'
let g:ale_lint_on_enter = 0
" ALE runs no linter for text files unless told to.
let g:ale_linters = {'text': ['vizuzi']}

function! s:Fail(why) abort
  call writefile(['ale_lsp_test: ' . a:why], '/dev/stderr')
  cquit 1
endfunction

let s:dir = tempname()
call mkdir(s:dir, 'p')
call writefile(["cm \u2192 inch\t/2.54\t%.2f in", "halve\t/0"], s:dir . '/rules.cfg')
execute 'edit ' . fnameescape(s:dir . '/doc.txt')
set filetype=text
call setline(1, ['lengths', '120', "日本 text", '240', "250 \U0001D7D8"])

call ale#linter#Define('text', {
\   'name': 'vizuzi',
\   'lsp': 'stdio',
\   'executable': 'muro-host',
\   'command': '%e --lsp',
\   'project_root': {buffer -> fnamemodify(bufname(buffer), ':p:h')},
\   'initialization_options': {'positionEncoding': 'utf-8', 'rules': s:dir . '/rules.cfg'},
\})

" The pick ALE asks for: the number of the action titled as wanted.
let s:wanted = "cm \u2192 inch: 120 \u2192 47.24 in"
runtime autoload/ale/util.vim
function! ale#util#Input(message, value, ...) abort
  let l:lines = split(a:message, "\n")
  for l:line in l:lines
    if l:line =~# '^\d\+) ' . escape(s:wanted, '\.*[]~')
      return matchstr(l:line, '^\d\+')
    endif
  endfor
  call s:Fail('no action ' . s:wanted . ' among: ' . a:message)
endfunction

call setpos("'<", [0, 1, 1, 0])
call setpos("'>", [0, 5, 3, 0])
call ale#codefix#Execute(1)
for s:i in range(200)
  if getline(2) isnot# '120'
    break
  endif
  sleep 50m
endfor
call writefile(getline(1, '$'), s:result)
qall!
