" Vizuzi: convert the numbers of a range of lines through a rule, with
" muro-host doing the work. See :help vizuzi.
if exists('g:loaded_vizuzi')
  finish
endif
let g:loaded_vizuzi = 1

" The muro-host to run (a name on PATH or a path). Empty for muro-host's own
" choice: g:vizuzi_rules, the rule file, and g:vizuzi_program, the vizuzi
" that muro-host starts.
if !exists('g:vizuzi_muro_host')
  let g:vizuzi_muro_host = 'muro-host'
endif
if !exists('g:vizuzi_rules')
  let g:vizuzi_rules = ''
endif
if !exists('g:vizuzi_program')
  let g:vizuzi_program = ''
endif

" -bar so that a script or a mapping can go on after the command:
" :Vizuzi 1 | write
command! -range=% -nargs=? -bar Vizuzi call vizuzi#convert(<line1>, <line2>, <q-args>)
command! -range=% -nargs=? -bar VizuziDiff call vizuzi#diff(<line1>, <line2>, <q-args>)
