// WebKitGTK 2.50 crashes in webkit_uri_scheme_request_get_http_body when a request body holds a
// File, which is what a FormData with a photo becomes. The desktop window injects this script so
// that a FormData bound for the render API leaves the page as plain bytes with its multipart
// boundary instead; the page's own code does not change. Remove this script and its injection
// once the WebKitGTK the studio ships with reads File bodies of custom-scheme requests safely.

// The API's path prefix on the app origin; the shell binds it when it injects this script.
declare const apiPathPrefix: string;

(() => {
  const nativeFetch = window.fetch.bind(window);

  const isApiUrl = (url: string): boolean => {
    const target = new URL(url, document.baseURI);
    const onAppOrigin =
      target.protocol === location.protocol && target.host === location.host;
    return (
      onAppOrigin &&
      (target.pathname === apiPathPrefix ||
        target.pathname.startsWith(`${apiPathPrefix}/`))
    );
  };

  const requestUrl = (input: RequestInfo | URL): string =>
    input instanceof Request ? input.url : String(input);

  // Field names and file names as the HTML form encoder writes them.
  const escapeName = (name: string): string =>
    name
      .replace(/\r\n|\r|\n/g, "\r\n")
      .replace(/\n/g, "%0A")
      .replace(/\r/g, "%0D")
      .replace(/"/g, "%22");

  // multipart/form-data as the browser would send it. WebKit cannot read a FormData holding a
  // File through `new Response(form)` either, so the parts are put together here.
  const encodeForm = async (
    form: FormData,
  ): Promise<{ type: string; body: Uint8Array<ArrayBuffer> }> => {
    const random = new Uint8Array(16);
    crypto.getRandomValues(random);
    const boundary = `----MorlixFormBoundary${Array.from(random, (b) => b.toString(16).padStart(2, "0")).join("")}`;
    const text = new TextEncoder();
    const chunks: Uint8Array[] = [];
    for (const [name, value] of form.entries()) {
      let head = `--${boundary}\r\nContent-Disposition: form-data; name="${escapeName(name)}"`;
      if (typeof value === "string") {
        chunks.push(
          text.encode(
            `${head}\r\n\r\n${value.replace(/\r\n|\r|\n/g, "\r\n")}\r\n`,
          ),
        );
        continue;
      }
      head += `; filename="${escapeName(value.name)}"\r\nContent-Type: ${value.type || "application/octet-stream"}\r\n\r\n`;
      chunks.push(
        text.encode(head),
        new Uint8Array(await value.arrayBuffer()),
        text.encode("\r\n"),
      );
    }
    chunks.push(text.encode(`--${boundary}--\r\n`));
    const body = new Uint8Array(chunks.reduce((sum, c) => sum + c.length, 0));
    let at = 0;
    for (const c of chunks) {
      body.set(c, at);
      at += c.length;
    }
    return { type: `multipart/form-data; boundary=${boundary}`, body };
  };

  window.fetch = async (
    input: RequestInfo | URL,
    init?: RequestInit,
  ): Promise<Response> => {
    if (init?.body instanceof FormData && isApiUrl(requestUrl(input))) {
      const { type, body } = await encodeForm(init.body);
      const headers = new Headers(init.headers);
      headers.set("Content-Type", type);
      return nativeFetch(input, { ...init, headers, body });
    }
    return nativeFetch(input, init);
  };
})();
