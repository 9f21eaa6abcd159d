// Servers of the window tests, on 127.0.0.1 only: the model files (with
// ranges, so a paused download resumes) and the maker's API (the update
// manifest; usage uploads are accepted and dropped).
import { createServer } from 'node:http';

function listen(server) {
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// files: [{ name, size }]. The bytes are made up; `bytesPerSecond` throttles
// the answers (setRate changes it, also for answers under way) so a test can
// pause the download while it runs.
export function startModelServer({ files, bytesPerSecond = Infinity }) {
  let rate = bytesPerSecond;
  const bySlash = new Map(files.map((f) => [`/${f.name}`, f]));
  const requests = [];
  const server = createServer((req, res) => {
    const file = bySlash.get(new URL(req.url, 'http://x').pathname);
    requests.push({ path: req.url, range: req.headers.range ?? null });
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    let start = 0;
    const m = /^bytes=(\d+)-$/.exec(req.headers.range ?? '');
    if (m) start = Math.min(Number(m[1]), file.size);
    const headers = { 'content-length': String(file.size - start), 'content-type': 'application/octet-stream' };
    if (m) headers['content-range'] = `bytes ${start}-${file.size - 1}/${file.size}`;
    res.writeHead(m ? 206 : 200, headers);
    let at = start;
    const chunk = 1 << 16;
    const pump = () => {
      while (at < file.size) {
        const n = Math.min(chunk, file.size - at);
        const buf = Buffer.alloc(n, at & 0xff);
        at += n;
        if (Number.isFinite(rate)) {
          res.write(buf);
          setTimeout(pump, (1000 * n) / rate);
          return;
        }
        if (!res.write(buf)) {
          res.once('drain', pump);
          return;
        }
      }
      res.end();
    };
    res.on('close', () => {
      at = file.size;
    });
    pump();
  });
  return listen(server).then((s) => ({
    ...s,
    requests,
    setRate: (r) => {
      rate = r;
    },
  }));
}

// The update server: answers the manifest at the update path.
export function startApiServer(manifest) {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push(req.url);
    if (req.method === 'GET' && req.url.startsWith('/api/updates/nuvrel')) {
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(manifest));
      return;
    }
    req.resume();
    req.on('end', () => res.writeHead(204).end());
  });
  return listen(server).then((s) => ({ ...s, seen }));
}
