" The plugin's tests, run by Vim and by Neovim with the muro-host found on
" PATH (or g:vizuzi_muro_host):
"   vim -es -N -u NONE -i NONE -S vizuzi_test.vim
"   nvim --headless -u NONE -i NONE -S vizuzi_test.vim
" Each Test_ function fails through v:errors; the editor exits non-zero when
" one does.
set encoding=utf-8
scriptencoding utf-8
set nomore noswapfile
let s:root = expand('<sfile>:p:h:h')
execute 'set runtimepath^=' . fnameescape(s:root)
runtime plugin/vizuzi.vim

" Writes the lines to the file in enc, each ending in a newline.
function! s:write(file, lines, enc) abort
  call writefile(map(copy(a:lines), 'iconv(v:val, "utf-8", a:enc)') + [''], a:file, 'b')
endfunction

" A fresh folder for the test, holding the rule file (lines in enc) that
" g:vizuzi_rules names. Gives the folder.
function! s:rules(lines, ...) abort
  let dir = tempname()
  call mkdir(dir, 'p')
  call s:write(dir . '/rules.cfg', a:lines, get(a:, 1, 'utf-8'))
  let g:vizuzi_rules = dir . '/rules.cfg'
  return dir
endfunction

" A new buffer holding the lines, as an undo step of its own.
function! s:buffer(lines) abort
  silent %bwipeout!
  call setline(1, a:lines)
  let &undolevels = &undolevels
  let v:errmsg = ''
  messages clear
endfunction

function! s:last_message() abort
  return get(split(execute('messages'), "\n"), -1, '')
endfunction

let s:double_halve = ["double\t*2\t%g", "halve\t/2\t%g"]

function! Test_a_range_and_the_whole_buffer_with_a_rule_number() abort
  call s:rules(s:double_halve)
  call s:buffer(['title', '12', '  3,000 cm', 'note', '7'])
  call cursor(3, 4)
  2,4Vizuzi 1
  call assert_equal(['title', '24', '6000', 'note', '7'], getline(1, '$'))
  call assert_equal(3, line('.'))
  call assert_equal('muro-host: rule 1 (double): 2 of 2 numeric lines changed', s:last_message())
  " The command has done its work when it returns: a script goes on from it.
  Vizuzi 2 | let after = getline(1, '$')
  call assert_equal(['title', '12', '3000', 'note', '3.5'], after)
  call assert_equal('', v:errmsg)
endfunction

function! Test_one_undo_takes_the_conversion_back() abort
  call s:rules(s:double_halve)
  call s:buffer(['12', 'x', '-3'])
  let before = changenr()
  Vizuzi 1
  call assert_equal(['24', 'x', '-6'], getline(1, '$'))
  call assert_equal(before + 1, changenr())
  undo
  call assert_equal(['12', 'x', '-3'], getline(1, '$'))
endfunction

" Drives the pick-list as a user would: Neovim's vim.ui.select is replaced
" by one that answers `choice` (nil: no choice); Vim's popup menu is closed
" with that item. Gives the items shown and the list's title. A second
" argument is the command's range.
function! s:pick(choice, ...) abort
  let command = get(a:, 1, '') . 'Vizuzi'
  if has('nvim')
    call luaeval('(function(choice) vim.ui.select = function(items, opts, on_choice)'
          \ . ' vizuzi_shown = {items, opts.prompt}; on_choice(items[choice], choice) end end)(_A)',
          \ a:choice > 0 ? a:choice : v:null)
    execute command
    return luaeval('vizuzi_shown')
  endif
  execute command
  let popups = popup_list()
  call assert_equal(1, len(popups))
  let shown = [getbufline(winbufnr(popups[0]), 1, '$'), popup_getoptions(popups[0]).title]
  call popup_close(popups[0], a:choice)
  return shown
endfunction

" The items as the list shows them, given as Vim's popup menu shows them:
" Neovim's vim.ui.select numbers the items itself, so they come without
" the plugin's numbers there.
function! s:items(items) abort
  return has('nvim') ? map(copy(a:items), 'substitute(v:val, "^ *\\d\\+  ", "", "")') : a:items
endfunction

function! Test_the_rule_chosen_from_the_list_with_its_previews() abort
  call s:rules(s:double_halve)
  call s:buffer(['title', '12', '  3,000 cm'])
  call cursor(3, 1)
  let [items, title] = s:pick(2)
  call assert_equal(s:items([' 1  double  6000', ' 2  halve   1500']), items)
  call assert_match('Vizuzi rule (preview: line 3)', title)
  call assert_equal(['title', '6', '1500'], getline(1, '$'))
  " The previews come from the range's first numeric line when the cursor's
  " is not one; a list left without a choice changes nothing.
  call s:buffer(['title', '12', '  3,000 cm'])
  let [items, title] = s:pick(-1)
  call assert_equal(s:items([' 1  double  24', ' 2  halve   6']), items)
  call assert_match('preview: line 2', title)
  call assert_equal(['title', '12', '  3,000 cm'], getline(1, '$'))
  call assert_equal('Vizuzi: no rule chosen', s:last_message())
endfunction

" Neovim's own vim.ui.select, used as a user would on a screen: a Neovim
" with a UI attached, typed :Vizuzi and a choice. After it no prompt waits
" for Enter (which would take the next key), and the next key typed edits
" the buffer.
function! Test_neovim_choosing_from_the_list_asks_for_nothing_more() abort
  if !has('nvim')
    return
  endif
  let dir = s:rules(s:double_halve)
  let nvim = jobstart([v:progpath, '--embed', '-u', 'NONE', '-i', 'NONE', '-n'], {'rpc': v:true})
  try
    call rpcrequest(nvim, 'nvim_ui_attach', 80, 24, {'ext_linegrid': v:true})
    call rpcrequest(nvim, 'nvim_command', 'set runtimepath^=' . fnameescape(s:root) . ' | runtime plugin/vizuzi.vim')
    call rpcrequest(nvim, 'nvim_set_var', 'vizuzi_rules', g:vizuzi_rules)
    call rpcrequest(nvim, 'nvim_buf_set_lines', 0, 0, -1, v:true, ['title', '12'])
    call rpcrequest(nvim, 'nvim_input', ":Vizuzi\<CR>")
    call s:wait_for_prompt(nvim)
    call rpcrequest(nvim, 'nvim_input', "2\<CR>")
    let [mode, lines] = s:state_of(nvim)
    call assert_equal('n', mode)
    call assert_equal(['title', '6'], lines)
    call rpcrequest(nvim, 'nvim_input', "Ax\<Esc>")
    let [mode, lines] = s:state_of(nvim)
    call assert_equal(['n', ['titlex', '6']], [mode, lines])
  finally
    call jobstop(nvim)
  endtry
endfunction

" Waits until the Neovim of the channel waits for a key in a prompt.
function! s:wait_for_prompt(nvim) abort
  call wait(60000, 'rpcrequest(' . a:nvim . ', "nvim_get_mode").blocking')
endfunction

" The mode and the lines of the Neovim of the channel once the keys sent so
" far are done with: it answers from its main loop, which a prompt keeps
" it out of; then the prompt's mode.
function! s:state_of(nvim) abort
  unlet! g:vizuzi_state
  call rpcnotify(a:nvim, 'nvim_command',
        \ 'call rpcnotify(1, "nvim_set_var", "vizuzi_state", [mode(1), getline(1, "$")])')
  call wait(60000, 'exists("g:vizuzi_state") || rpcrequest(' . a:nvim . ', "nvim_get_mode").mode ==# "r"')
  return exists('g:vizuzi_state') ? g:vizuzi_state : [rpcrequest(a:nvim, 'nvim_get_mode').mode, []]
endfunction

" muro-host chooses the line to preview from the lines the run would
" convert, as its own pick-list does; the title names it as the buffer's.
function! Test_the_sample_line_comes_from_muro_host() abort
  call s:rules(s:double_halve)
  let lines = ['title', '12', 'x', '  3,000 cm', 'note', '-7']
  for [range, cursor, items, title] in [
        \ ['3,5', 3, [' 1  double  6000', ' 2  halve   1500'], 'preview: line 4'],
        \ ['3,6', 6, [' 1  double  -14', ' 2  halve   -3.5'], 'preview: line 6'],
        \ ['4,6', 2, [' 1  double  6000', ' 2  halve   1500'], 'preview: line 4'],
        \ ['%', 1, [' 1  double  24', ' 2  halve   6'], 'preview: line 2'],
        \ ['5,5', 5, [' 1  double  *2  %g', ' 2  halve   /2  %g'], 'Vizuzi rule']]
    call s:buffer(lines)
    call cursor(cursor, 1)
    let [shown, head] = s:pick(-1, range)
    call assert_equal(s:items(items), shown, range)
    call assert_match(title, head, range)
    if title ==# 'Vizuzi rule'
      call assert_notmatch('preview', head, range)
    endif
    call assert_equal(lines, getline(1, '$'), range)
  endfor
  " A line longer than a run takes: muro-host refuses the text before any
  " list, as the run would, and says why.
  call s:buffer(['12', repeat('7', 2048)])
  let v:errmsg = ''
  Vizuzi
  call assert_match('^muro-host: standard input:2: line of 2048 bytes is too long', v:errmsg)
  if !has('nvim')
    call assert_equal([], popup_list())
  endif
  call assert_equal(['12', repeat('7', 2048)], getline(1, '$'))
endfunction

" --list writes a control character in a label as \xNN; the list shows the
" character itself (Vim draws it as ^[ or <9b>), a tab and a backslash too.
function! Test_a_control_character_in_a_label_is_decoded() abort
  call s:rules(["esc\e[2J\t*2\t%g", "c1\u009b\t/2\t%g", "back\\slash\t*1\t%g\ttab"])
  call s:buffer(['12'])
  let [items, title] = s:pick(-1)
  call assert_equal(s:items([' 1  esc' . "\e" . '[2J    24', ' 2  c1' . "\u009b" . '      6',
        \ ' 3  back\slash  12' . "\t" . 'tab']), items)
endfunction

" A rule whose preview cannot be made shows how it failed, not a blank:
" muro-host runs a program that crashes, given as g:vizuzi_program.
function! Test_a_preview_that_fails_says_how() abort
  let dir = s:rules(s:double_halve)
  call writefile(['#!/bin/sh', 'kill -SEGV $$'], dir . '/crash')
  call setfperm(dir . '/crash', 'rwxr-xr-x')
  let g:vizuzi_program = dir . '/crash'
  try
    call s:buffer(['title', '12'])
    let [items, title] = s:pick(-1)
    call assert_equal(s:items([' 1  double  failed: killed by SIGSEGV', ' 2  halve   failed: killed by SIGSEGV']),
          \ items)
    call assert_equal(['title', '12'], getline(1, '$'))
  finally
    let g:vizuzi_program = ''
  endtry
endfunction

" muro-host's messages name its options (--rules FILE, --program PATH) and
" its filter mode; the plugin's say what to set in Vim, and a rule number
" past the list says how many there are.
function! Test_messages_name_the_plugins_options() abort
  let dir = s:rules(s:double_halve)
  call mkdir(dir . '/config/vizuzi/vizuzi.cfg', 'p')
  let saved = $XDG_CONFIG_HOME
  let g:vizuzi_rules = ''
  let $XDG_CONFIG_HOME = dir . '/config'
  try
    call s:buffer(['12', 'x'])
    Vizuzi 1
    call assert_equal('muro-host: your own rule file ' . dir . '/config/vizuzi/vizuzi.cfg: is a folder; '
          \ . 'put a rule file there, or set g:vizuzi_rules; the buffer is left as it was', v:errmsg)
  finally
    let $XDG_CONFIG_HOME = saved
  endtry
  let g:vizuzi_rules = dir . '/rules.cfg'
  let g:vizuzi_program = dir . '/no-vizuzi'
  try
    Vizuzi 1
    call assert_match('^muro-host: cannot start ' . dir . '/no-vizuzi: .* (build vizuzi, or set g:vizuzi_program);',
          \ v:errmsg)
  finally
    let g:vizuzi_program = ''
  endtry
  Vizuzi 9
  call assert_equal('muro-host: no rule 9 (there are 2); the buffer is left as it was', v:errmsg)
  let v:errmsg = ''
  VizuziDiff 9
  call assert_match('^muro-host: no rule 9 (there are 2);', v:errmsg)
  call assert_equal(['12', 'x'], getline(1, '$'))
  " A rule in UTF-8 that Shift-JIS has no character for, in a Shift-JIS file.
  call s:rules(["euro\t*150\t%.0f€"], 'utf-8')
  setlocal fileencoding=cp932
  Vizuzi 1
  call assert_match('pick another rule, or set g:vizuzi_rules to a rule file in Shift-JIS; the buffer is left as it '
        \ . 'was$', v:errmsg)
  call assert_equal(['12', 'x'], getline(1, '$'))
endfunction

function! Test_a_failed_run_leaves_the_buffer_and_shows_why() abort
  let dir = s:rules(s:double_halve)
  let g:vizuzi_rules = dir . '/missing.cfg'
  call s:buffer(['12', 'x'])
  let before = changenr()
  Vizuzi 1
  call assert_equal(['12', 'x'], getline(1, '$'))
  call assert_equal(before, changenr())
  call assert_match('^muro-host: .*missing\.cfg', v:errmsg)
  " No list to pick from either.
  let v:errmsg = ''
  Vizuzi
  call assert_match('^muro-host: .*missing\.cfg', v:errmsg)
  if !has('nvim')
    call assert_equal([], popup_list())
  endif
  " A zero byte in a line goes as one, and muro-host names its line.
  let g:vizuzi_rules = dir . '/rules.cfg'
  call s:buffer(['12', "3\n4", 'x'])
  Vizuzi 1
  call assert_match('^muro-host: standard input:2: holds a zero byte', v:errmsg)
  call assert_equal(['12', "3\n4", 'x'], getline(1, '$'))
  let g:vizuzi_rules = dir . '/missing.cfg'
  call s:buffer(['12', 'x'])
  let v:errmsg = ''
  Vizuzi one
  call assert_match('give a rule number', v:errmsg)
  let g:vizuzi_muro_host = dir . '/no-muro-host'
  try
    Vizuzi 1
    call assert_match('cannot run .*no-muro-host: install muro-host on PATH or set g:vizuzi_muro_host', v:errmsg)
  finally
    let g:vizuzi_muro_host = 'muro-host'
  endtry
  call assert_equal(['12', 'x'], getline(1, '$'))
endfunction

" muro-host's line names the fault and the buffer's line it arose on, and
" the cursor goes there.
function! Test_a_fault_keeps_the_lines_converted_before_it() abort
  call s:rules(["big\t*1e300\t%g", "zero\t/0\t%g"])
  for [rule, after, line, said] in [
        \ [1, ['head', 'x', '2e+300', '1e10', '3'], 4,
        \  'rule 1 (big): fault on line 4 (Overflow); 1 of 1 numeric line changed before it'],
        \ [2, ['head', 'x', '2', '1e10', '3'], 3,
        \  'rule 2 (zero): fault on line 3 (Divide by 0); 0 of 0 numeric lines changed before it']]
    call s:buffer(['head', 'x', '2', '1e10', '3'])
    call cursor(1, 1)
    execute '2,5Vizuzi' rule
    call assert_equal(after, getline(1, '$'), said)
    call assert_equal('muro-host: ' . said, v:errmsg)
    call assert_equal(line, line('.'), said)
  endfor
endfunction

" Numeric lines that held no number were rewritten: the message, a
" warning, names them as the buffer's lines.
function! Test_lines_that_held_no_number_are_named() abort
  call s:rules(s:double_halve)
  call s:buffer(['note', '-', '12', '- 牛乳 2本', 'end'])
  2,4Vizuzi 1
  call assert_equal(['note', '-0', '24', '-0', 'end'], getline(1, '$'))
  call assert_equal('muro-host: rule 1 (double): 3 of 3 numeric lines changed; '
        \ . '2 lines held no number and were rewritten: 2, 4', s:last_message())
  call assert_equal('', v:errmsg)
endfunction

" The file is read and written in its own encoding, and the rule file in
" the same one prints 円 into it.
function! Test_shift_jis_and_utf8_files_with_a_rule_that_writes_yen() abort
  for enc in ['cp932', 'utf-8']
    let dir = s:rules(["ドル → 円\t*150\t%.0f円"], enc)
    let file = dir . '/prices.txt'
    call s:write(file, ['価格', '2', '10 ドル'], enc)
    silent %bwipeout!
    execute 'silent edit ++enc=' . enc fnameescape(file)
    let v:errmsg = ''
    Vizuzi 1
    call assert_equal(['価格', '300円', '1500円'], getline(1, '$'), enc)
    call assert_equal('', v:errmsg, enc)
    silent write
    call assert_equal(map(['価格', '300円', '1500円', ''], 'iconv(v:val, "utf-8", enc)'),
          \ readfile(file, 'b'), enc)
  endfor
endfunction

function! Test_a_rule_file_in_another_encoding_is_carried_over() abort
  " The bundled rules are Shift-JIS: a UTF-8 buffer gets 坪 in UTF-8.
  let g:vizuzi_rules = fnamemodify(s:root . '/../../examples/vizuzi.cfg', ':p')
  call s:buffer(['広さ', '120'])
  Vizuzi 6
  call assert_equal(['広さ', '36.30 坪'], getline(1, '$'))
  call assert_equal('', v:errmsg)
  " UTF-8 rules for a cp932 file: the file gets 円 in cp932.
  let dir = s:rules(["ドル → 円\t*150\t%.0f円"], 'utf-8')
  let file = dir . '/prices.txt'
  call s:write(file, ['価格', '2'], 'cp932')
  silent %bwipeout!
  execute 'silent edit ++enc=cp932' fnameescape(file)
  let v:errmsg = ''
  Vizuzi 1
  call assert_equal(['価格', '300円'], getline(1, '$'))
  call assert_equal('', v:errmsg)
  silent write
  call assert_equal([iconv('価格', 'utf-8', 'cp932'), iconv('300円', 'utf-8', 'cp932'), ''], readfile(file, 'b'))
  " A character that the file's encoding cannot hold is not sent.
  call setline(2, '2 é')
  Vizuzi 1
  call assert_equal(['価格', '2 é'], getline(1, '$'))
  call assert_equal('Vizuzi: line 2 holds a character that cp932 cannot hold; the buffer is left as it was', v:errmsg)
endfunction

function! Test_the_diff_goes_to_a_scratch_buffer() abort
  call s:rules(s:double_halve)
  call s:buffer(['title', '12', '  3,000 cm', 'note', '7'])
  let text = bufnr('%')
  2,4VizuziDiff 1
  call assert_notequal(text, bufnr('%'))
  call assert_equal(['diff', 'nofile'], [&filetype, &buftype])
  " Named after the buffer and counted from its first line.
  call assert_equal(['--- [No Name]', '+++ [No Name]', '@@ -2,3 +2,3 @@',
        \ '-12', '-  3,000 cm', '+24', '+6000', ' note'], getline(1, '$'))
  call assert_equal(['title', '12', '  3,000 cm', 'note', '7'], getbufline(text, 1, '$'))
  " A file's name as it is, spaces and all, and a region far down.
  let dir = tempname()
  call mkdir(dir, 'p')
  execute 'cd' fnameescape(dir)
  try
    silent %bwipeout!
    execute 'silent edit' fnameescape('my 見積.txt')
    call setline(1, map(range(1, 20), 'v:val % 5 ? "x" : string(v:val)'))
    12,16VizuziDiff 2
    call assert_equal(['--- my 見積.txt', '+++ my 見積.txt', '@@ -12,5 +12,5 @@',
          \ ' x', ' x', ' x', '-15', '+7.5', ' x'], getline(1, '$'))
  finally
    cd -
  endtry
endfunction

function! Test_help_finds_the_commands_and_options() abort
  let dir = tempname()
  call mkdir(dir . '/doc', 'p')
  call writefile(readfile(s:root . '/doc/vizuzi.txt', 'b'), dir . '/doc/vizuzi.txt', 'b')
  execute 'helptags' fnameescape(dir . '/doc')
  let saved = &runtimepath
  execute 'set runtimepath^=' . fnameescape(dir)
  try
    for tag in ['vizuzi', ':Vizuzi', ':VizuziDiff', 'g:vizuzi_muro_host', 'g:vizuzi_rules', 'g:vizuzi_program']
      execute 'help' tag
      call assert_match('vizuzi\.txt$', bufname('%'), tag)
      helpclose
    endfor
  finally
    let &runtimepath = saved
  endtry
endfunction

let s:failed = []
for s:test in map(split(execute('function /^Test_'), "\n"), 'matchstr(v:val, ''^function \zs\w\+'')')
  let v:errors = []
  try
    call call(s:test, [])
  catch
    call add(v:errors, v:exception . ' at ' . v:throwpoint)
  endtry
  " Neovim leaves its last message line open on standard error.
  call writefile((has('nvim') ? [''] : []) + [(empty(v:errors) ? 'ok    ' : 'FAIL  ') . s:test]
        \ + map(v:errors, '"    " . v:val'), '/dev/stderr', 'a')
  if !empty(v:errors)
    call add(s:failed, s:test)
  endif
endfor
if empty(s:failed)
  qall!
endif
cquit!
