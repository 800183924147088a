-- `muro-host --lsp` in Neovim's built-in client (0.7 and later): each rule
-- of the rule file a code action on the lines chosen, a rule file's
-- problems as diagnostics. See :help vizuzi-lsp.
--
--   require('vizuzi.lsp').setup({ rules = '~/units.cfg' })
--
-- starts the server for text and rule-file buffers as they open, then
--   :lua vim.lsp.buf.range_code_action()   (or vim.lsp.buf.code_action())
-- offers the conversions.
local M = {}

-- The client's configuration: the muro-host to start (opts.muro_host, else
-- g:vizuzi_muro_host, else muro-host on PATH) and the rule file
-- (opts.rules, a relative path taken from the root; none: the server's
-- own lookup).
function M.config(opts)
  opts = opts or {}
  local cmd = { opts.muro_host or vim.g.vizuzi_muro_host or 'muro-host', '--lsp' }
  local init_options = {}
  if opts.rules then
    init_options.rules = vim.fn.expand(opts.rules)
  end
  return {
    name = 'vizuzi',
    cmd = cmd,
    root_dir = opts.root_dir or vim.fn.getcwd(),
    init_options = init_options,
  }
end

-- Starts a client and attaches it to buffer bufnr (0: the current one).
-- Gives the client's id, or nil when the server cannot be started.
function M.start(opts, bufnr)
  local id = vim.lsp.start_client(M.config(opts))
  if id then
    vim.lsp.buf_attach_client(bufnr or 0, id)
  end
  return id
end

-- One client for the session, attached to each buffer whose file matches
-- opts.pattern (default: text and rule files) as it is opened.
function M.setup(opts)
  opts = opts or {}
  local id
  vim.api.nvim_create_autocmd('BufReadPost', {
    group = vim.api.nvim_create_augroup('vizuzi_lsp', { clear = true }),
    pattern = opts.pattern or { '*.txt', '*.cfg' },
    callback = function(args)
      if not id or not vim.lsp.get_client_by_id(id) then
        id = vim.lsp.start_client(M.config(opts))
      end
      if id then
        vim.lsp.buf_attach_client(args.buf, id)
      end
    end,
  })
end

return M
