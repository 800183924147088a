-- Neovim's built-in client against the real `muro-host --lsp`, through
-- lua/vizuzi/lsp.lua. Each case works in a buffer of its own and writes
-- what came of it to a file of the result folder, which the test then
-- compares with lsp_expected/ (nvim --headless -u NONE -i NONE -c 'luafile
-- lsp_test.lua' RESULTS):
--   utf8.txt       a UTF-8 buffer, characters outside the BMP among them;
--   shift_jis.txt  the bytes of a Shift-JIS file saved after the action,
--                  its last line without a line break;
--   stale_edit.txt the buffer edited between the request and the apply;
--   diagnostics.txt a rule file's problem seen, then cleared once fixed;
--   long_range.txt 4,000 lines converted by one action.
-- Exits non-zero when a step fails.
local root = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h:h')
vim.opt.runtimepath:prepend(root)
vim.o.hidden = true
local results = vim.fn.argv(0)

local function fail(why)
  io.stderr:write('lsp_test: ' .. why .. '\n')
  vim.cmd('cquit 1')
end

local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
vim.fn.writefile({ 'cm → inch\t/2.54\t%.2f in', 'halve\t/0', 'double\t*2\t%.0f' }, dir .. '/rules.cfg')

-- A buffer for `name` in the test's folder, its lines `lines` (nil: as
-- read from the file).
local function open(name, lines, how)
  vim.cmd('edit ' .. (how or '') .. ' ' .. vim.fn.fnameescape(dir .. '/' .. name))
  if lines then vim.api.nvim_buf_set_lines(0, 0, -1, false, lines) end
  return vim.api.nvim_get_current_buf()
end

local bufnr = open('doc.txt', { 'lengths', '120', '日本 text', '240', '250 𝟘' })
local id = require('vizuzi.lsp').start({ rules = dir .. '/rules.cfg' })
if not id then fail('the client did not start') end
local client = vim.lsp.get_client_by_id(id)
if not vim.wait(10000, function() return client.initialized end) then fail('no answer to initialize') end

-- The actions offered over lines `first` to `last` (from 0) of the
-- current buffer, and the one titled `wanted`.
local function action_over(first, last, wanted)
  local last_line = vim.api.nvim_buf_get_lines(0, last, last + 1, true)[1]
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(0) },
    range = { start = { line = first, character = 0 }, ['end'] = { line = last, character = #last_line } },
    context = { diagnostics = {} },
  }
  local answers = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 60000)
  local actions = answers and answers[id] and answers[id].result
  if not actions then fail('no code actions came') end
  for _, action in ipairs(actions) do
    if action.title == wanted then return action, actions end
  end
  fail('no action "' .. wanted .. '" among ' .. vim.inspect(actions))
end

local function apply(action)
  vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
end

local function write_result(name, lines)
  vim.fn.writefile(lines, results .. '/' .. name)
end

-- A UTF-8 buffer: the edit's columns in UTF-16 units past '𝟘'.
do
  local action, actions = action_over(0, 4, 'cm → inch: 120 → 47.24 in')
  if not (actions[2] and actions[2].disabled) then fail('the faulting rule is not disabled') end
  apply(action)
  write_result('utf8.txt', vim.api.nvim_buf_get_lines(bufnr, 0, -1, false))
end

-- A Shift-JIS file decoded on reading and written back in Shift-JIS: its
-- Japanese heading must come back byte for byte. 'nofixeol' keeps its last
-- line without a line break, as the file had it.
do
  local path = dir .. '/sjis.txt'
  vim.fn.writefile({ '\140\169\144\207\143\145 (cm)', '120', '\146\183\130\179 45', '240' }, path, 'b')
  open('sjis.txt', nil, '++enc=cp932')
  vim.bo.fixeol = false
  if vim.bo.fileencoding ~= 'cp932' or vim.fn.getline(1) ~= '見積書 (cm)' then
    fail('the Shift-JIS file was not decoded: ' .. vim.bo.fileencoding .. ' ' .. vim.fn.getline(1))
  end
  vim.lsp.buf_attach_client(0, id)
  apply(action_over(0, 3, 'cm → inch: 120 → 47.24 in'))
  vim.cmd('write')
  vim.fn.writefile(vim.fn.readfile(path, 'b'), results .. '/shift_jis.txt', 'b')
end

-- The user types a line while the answer is on its way: the action's edit,
-- for the version before it, must not be applied to the text after it.
-- Neovim 0.7 checks only versions past 0, and a buffer unchanged since it
-- was attached is at 0 (its edit would be applied), so the text is typed
-- after attaching, as a user types it.
do
  open('stale.txt')
  vim.lsp.buf_attach_client(0, id)
  vim.api.nvim_buf_set_lines(0, 0, -1, false, { 'lengths', '120', '240' })
  local action = action_over(0, 2, 'cm → inch: 120 → 47.24 in')
  vim.api.nvim_buf_set_lines(0, 0, 0, false, { 'typed meanwhile' })
  apply(action)
  write_result('stale_edit.txt', vim.api.nvim_buf_get_lines(0, 0, -1, false))
end

-- A rule file opened with a problem: the diagnostic in Neovim's own store,
-- and none once the line is fixed in the buffer.
do
  local path = dir .. '/units.cfg'
  vim.fn.writefile({ '; lengths', 'cm → inch\t/0\t%.2f in' }, path)
  local cfg = open('units.cfg')
  vim.lsp.buf_attach_client(cfg, id)
  local severities = { 'error', 'warning', 'information', 'hint' }
  local seen = {}
  local function shown()
    local lines = {}
    for _, d in ipairs(vim.diagnostic.get(cfg)) do
      table.insert(lines, 'line ' .. (d.lnum + 1) .. ' ' .. severities[d.severity] .. ': ' .. d.message)
    end
    return lines
  end
  if not vim.wait(10000, function() return #shown() > 0 end) then fail('no diagnostic for the rule file') end
  for _, line in ipairs(shown()) do table.insert(seen, 'opened: ' .. line) end
  vim.api.nvim_buf_set_lines(cfg, 1, 2, false, { 'cm → inch\t/2.54\t%.2f in' })
  if not vim.wait(10000, function() return #shown() == 0 end) then
    fail('the fixed line still has ' .. vim.inspect(shown()))
  end
  table.insert(seen, 'fixed: no diagnostics')
  write_result('diagnostics.txt', seen)
end

-- 4,000 numeric lines converted by one action, the last one too.
do
  local lines = {}
  for i = 1, 4000 do lines[i] = tostring(i) end
  open('long.txt', lines)
  vim.lsp.buf_attach_client(0, id)
  apply(action_over(0, 3999, 'double: 1 → 2'))
  local got = vim.api.nvim_buf_get_lines(0, 0, -1, false)
  local summary = #got .. ' lines, each doubled; the last: ' .. got[#got]
  for i, line in ipairs(got) do
    if line ~= tostring(2 * i) then
      summary = 'line ' .. i .. ' is ' .. line
      break
    end
  end
  write_result('long_range.txt', { summary })
end

vim.cmd('qall!')
