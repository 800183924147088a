-- Neovim's built-in client against the real `muro-host --lsp`, through
-- lua/vizuzi/lsp.lua: the code actions of a range asked for, one applied
-- as the client applies it, and the buffer written to the result file that
-- the test then compares (nvim --headless -u NONE -i NONE -c 'luafile
-- lsp_test.lua' RESULT). Exits non-zero when a step fails.
local root = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h:h')
vim.opt.runtimepath:prepend(root)
local result = vim.fn.argv(0)

local function fail(why)
  io.stderr:write('lsp_test: ' .. why .. '\n')
  vim.cmd('cquit 1')
end

local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
vim.fn.writefile({ 'cm → inch\t/2.54\t%.2f in', 'halve\t/0' }, dir .. '/rules.cfg')
vim.cmd('edit ' .. vim.fn.fnameescape(dir .. '/doc.txt'))
vim.api.nvim_buf_set_lines(0, 0, -1, false, { 'lengths', '120', '日本 text', '240', '250 𝟘' })

local id = require('vizuzi.lsp').start({ rules = dir .. '/rules.cfg' })
if not id then fail('the client did not start') end
local client = vim.lsp.get_client_by_id(id)
if not vim.wait(10000, function() return client.initialized end) then fail('no answer to initialize') end

local params = {
  textDocument = { uri = vim.uri_from_bufnr(0) },
  range = { start = { line = 0, character = 0 }, ['end'] = { line = 4, character = 3 } },
  context = { diagnostics = {} },
}
local answers = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 10000)
local actions = answers and answers[id] and answers[id].result
if not actions then fail('no code actions came') end
local chosen
for _, action in ipairs(actions) do
  if action.title == 'cm → inch: 120 → 47.24 in' then chosen = action end
end
if not chosen then fail('no action "cm → inch: 120 → 47.24 in" among ' .. vim.inspect(actions)) end
if not (actions[2] and actions[2].disabled) then fail('the faulting rule is not disabled') end
vim.lsp.util.apply_workspace_edit(chosen.edit, client.offset_encoding)
vim.fn.writefile(vim.api.nvim_buf_get_lines(0, 0, -1, false), result)
vim.cmd('qall!')
